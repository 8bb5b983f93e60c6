/*
 * Text helpers shared by the demo's output code. Two flags, one for each stream, decide whether
 * the helpers add escape sequences; both are off until UseColours sets them. Failures travel as
 * one Status string built by Problem, which Fail later splits again for printing.
 */
#include "demo/DemoText.h"

#include <cctype>
#include <cstdint>
#include <iostream>
#include <system_error>

#include "host/Printable.h"

namespace fs = std::filesystem;

namespace {

bool colourOutput = false;  // on stdout
bool colourErrors = false;  // on stderr

std::string Sgr(const char* code, const std::string& text) {
  return colourOutput ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
}

}  // namespace

void UseColours(bool onOutput, bool onErrors) {
  colourOutput = onOutput;
  colourErrors = onErrors;
}

bool ColoursOnOutput() { return colourOutput; }

std::string Bold(const std::string& text) { return Sgr("1", text); }
std::string Green(const std::string& text) { return Sgr("1;32", text); }
std::string Red(const std::string& text) { return colourErrors ? "\x1b[1;31m" + text + "\x1b[0m" : text; }

int Fail(const std::string& what, const std::string& todo) {
  std::cerr << Red("demo: " + what) << "\n";
  if (!todo.empty()) std::cerr << "      " << todo << "\n";
  return 1;
}

Status Problem(const std::string& what, const std::string& todo) { return Status::Failed(what + "\n" + todo); }

// Splits at the last newline: "A\nB\nfix" prints "A\nB" as the failure and "fix" as the advice.
// The failure may therefore span lines, but the advice must not.
int Fail(const Status& problem) {
  const std::string& message = problem.Message();
  const size_t last = message.rfind('\n');
  return last == std::string::npos ? Fail(message) : Fail(message.substr(0, last), message.substr(last + 1));
}

std::string Shown(const fs::path& path) {
  std::error_code ec;
  const fs::path relative = fs::relative(path, fs::current_path(ec), ec);
  // A path that would start with ".." is shown in full instead.
  return Printable(!ec && !relative.empty() && *relative.begin() != ".." ? relative.string() : path.string());
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string Upper(std::string text) {
  // The cast keeps bytes above 7Fh from reaching toupper as negative values, which it does not
  // accept.
  for (char& c : text) c = char(std::toupper(uint8_t(c)));
  return text;
}
