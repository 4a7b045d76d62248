#pragma once
// A word for a shell command line, whatever it holds (spaces, quotes, $).
#include <string>

inline std::string CiteShell(const std::string& mot) {
  std::string cite = "'";
  for (const char c : mot) cite += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return cite + "'";
}
