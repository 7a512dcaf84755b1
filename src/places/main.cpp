#include "places/dispatcher.h"

#include "parallel/thread_heaps.h"

#include <clocale>

int main(int argc, char **argv)
{
    // Location files and console lines are in the user's locale's encoding;
    // numbers in arguments are read in the C locale regardless.
    std::setlocale(LC_ALL, "");
    growThreadHeapsInLargeSteps();
    return dispatchPlacesCommand(argc, argv);
}
