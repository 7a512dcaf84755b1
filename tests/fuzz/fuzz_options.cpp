// What every fuzz target sets in AddressSanitizer before it starts: the
// stack kept for each allocation and release is cut to a few frames (as
// many as the target's build gives), which took a tenth of the time of the
// fast targets. A finding is read again with
// ASAN_OPTIONS=malloc_context_size=30 for its whole history.

#define GEOFOLD_TEXT_OF(value) #value
#define GEOFOLD_TEXT(value) GEOFOLD_TEXT_OF(value)

extern "C" const char *__asan_default_options()
{
    return "malloc_context_size=" GEOFOLD_TEXT(GEOFOLD_MALLOC_CONTEXT_SIZE);
}
