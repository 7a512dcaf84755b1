// What every fuzz target sets in AddressSanitizer before it starts: the
// stack kept for each allocation and release is cut to a few frames, which
// took a tenth of the time of the fast targets. A finding is read again
// with ASAN_OPTIONS=malloc_context_size=30 for its whole history.

extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=4";
}
