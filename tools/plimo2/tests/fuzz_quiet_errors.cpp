// Most fuzz inputs are frames the device refuses, and plimo2 reports each with perror: the reports
// go nowhere here, so that the target prints only the fuzzer's lines and real faults.
extern "C" void perror(const char*) {}
