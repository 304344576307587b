// Value classes for tests of the page engine, linked in place of vorn_httpd's class table.
//   NOTE   keeps a text in the file PATH (DEFAULT when absent); its form field is required.
//   RESULT ExecuteValue gives the number DEFAULT; PathValue writes the mode into "@name@".
//   FAULT  PathValue throws "Bad Arguments" with DEFAULT as text.
//   SHOW   like RESULT, but its submit changes nothing, so a plain GET may send it.
// Every operation call is journaled as "name:Operation".
#pragma once
#include <string>
#include <vector>

std::vector<std::string>& test_value_journal();
