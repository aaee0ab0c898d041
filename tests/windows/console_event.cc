// Runs a program on a console of its own, as a user at the command prompt
// would, and presses Ctrl-C there once the program has written a given text
// a given number of times.
//
// Usage: console_event PROGRAM INPUT WAIT_TEXT COUNT
// The program's standard input is a pipe that holds the bytes of the file
// INPUT and stays open; its standard output is copied to this one's, its
// standard error is this one's. At the end, "status: 0x..." on standard
// error gives the program's exit status.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

HANDLE inheritable(HANDLE handle) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  return copy;
}

size_t countOf(const std::string& output, const std::string& part) {
  size_t count = 0;
  for (size_t at = output.find(part); at != std::string::npos; at = output.find(part, at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: console_event PROGRAM INPUT WAIT_TEXT COUNT\n", stderr);
    return 2;
  }
  std::ifstream inputFile(argv[2], std::ios::binary);
  std::string input{std::istreambuf_iterator<char>(inputFile), std::istreambuf_iterator<char>()};
  std::string waitText = argv[3];
  size_t waitCount = std::strtoul(argv[4], nullptr, 10);

  HANDLE ownOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE ownErrors = GetStdHandle(STD_ERROR_HANDLE);
  // A console of the two processes' own: the Ctrl-C reaches no one else.
  FreeConsole();
  if (AllocConsole() == 0) {
    std::fprintf(stderr, "no console: error %lu\n", GetLastError());
    return 2;
  }

  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
  CreatePipe(&inputRead, &inputWrite, &inherited, 0);
  CreatePipe(&outputRead, &outputWrite, &inherited, 0);
  SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputRead;
  startup.hStdOutput = outputWrite;
  startup.hStdError = inheritable(ownErrors);
  PROCESS_INFORMATION child = {};
  std::string commandLine = "\"" + std::string(argv[1]) + "\"";
  if (CreateProcessA(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &child) == 0) {
    std::fprintf(stderr, "cannot start the program: error %lu\n", GetLastError());
    return 2;
  }
  CloseHandle(inputRead);
  CloseHandle(outputWrite);
  // Only after the start, which would otherwise hand the child this too.
  SetConsoleCtrlHandler(nullptr, TRUE);

  DWORD written = 0;
  WriteFile(inputWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
  std::string output;
  bool sent = false;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(outputRead, buffer, sizeof buffer, &count, nullptr) != 0 && count > 0) {
    output.append(buffer, count);
    WriteFile(ownOutput, buffer, count, &written, nullptr);
    if (!sent && output.ends_with(waitText) && countOf(output, waitText) >= waitCount) {
      sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    }
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(inputWrite);
  std::fprintf(stderr, "status: 0x%08lx%s\n", status, sent ? "" : " (no Ctrl-C sent)");
  return 0;
}
