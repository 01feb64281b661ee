// A library placed beside the tests, as someone could place one beside the program.
extern "C" __declspec(dllexport) int QuorvaneProbe() { return 42; }
