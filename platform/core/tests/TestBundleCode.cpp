// Returns a fixed number under an exported, unmangled C name.
extern "C" __attribute__((visibility("default"))) int TestBundleAnswer()
{
    return 42;
}
