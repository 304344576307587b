// Fuzz targets throw many exceptions, each of which logs: the log goes nowhere here.
extern "C" void syslog(int, const char*, ...) {}
extern "C" void __syslog_chk(int, int, const char*, ...) {}
