/*
 * Passes the command line straight to vorn_httpd_main, which serves one request.
 */
#include "micro_httpd.h"

int main(int argc, char** argv) { vorn_httpd_main(argc, argv); }
