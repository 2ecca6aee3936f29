// A test library without resources, entry procedure or ordinals.
extern "C" __attribute__((visibility("default"))) int PlainAnswer() { return 42; }
