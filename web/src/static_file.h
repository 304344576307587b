// The few static files the server sends: index.html and everything under images/.
#pragma once
#include <string>

// Sends the file (or an error reply) and exits.
[[noreturn]] void vorn_serve_static(const std::string& file, const std::string& path);
