#include "driver/run_main.h"

#include "parallel/thread_heaps.h"

#include <clocale>

int main(int argc, char **argv)
{
    // Month names and the encoding of files and console follow the user's
    // locale; numbers in arguments are read in the C locale regardless.
    std::setlocale(LC_ALL, "");
    growThreadHeapsInLargeSteps();
    return runMain(argc, argv);
}
