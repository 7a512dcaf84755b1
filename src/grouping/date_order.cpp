#include "grouping/date_order.h"

void sortMembersByDate()
{
}
