#include "grouping/meld.h"

void meldGroups()
{
}
