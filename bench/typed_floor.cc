// The floor of a home typed at a terminal: the dialog's prompts, each
// answer read as the terminal gives it, then the home's record appended to
// a journal with one write and made durable with one fdatasync, then the
// menu and its prompt in one write. It answers to typed_session as the
// program does, and journals in "floor.journal" on the disk of the folder.
// Usage: typed_floor   (at a terminal, in the folder of save.dat)

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void writeAll(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    std::perror("write");
    std::exit(1);
  }
}

// One line, as a terminal in canonical mode gives it to one read.
std::string answer(std::string_view prompt) {
  writeAll(STDOUT_FILENO, prompt);
  char line[4096];
  ssize_t count = ::read(STDIN_FILENO, line, sizeof line);
  if (count <= 0) {
    std::exit(0);
  }
  return std::string(line, static_cast<size_t>(count) - 1);
}

}  // namespace

int main() {
  const std::string menu =
      "Menu: \n1 - Create a Kennel\n2 - Create a Stable\n3 - Create an Acquarium\n"
      "4 - Create a Coop\n5 - Create a Web\n6 - List all created homes\n0 - Exit\nOption: ";
  int journal = ::open("floor.journal", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
  if (journal < 0) {
    std::perror("floor.journal");
    return 1;
  }
  std::string option = answer(menu);
  while (option != "0") {
    std::string record = "record 0123456789abcdef 40 01234567\nCOOP\n";
    writeAll(STDOUT_FILENO, "CREATE A COOP HOME\n");
    std::string name = answer("Enter name: ");
    std::string description = answer("Enter description: ");
    std::string capacity = answer("Enter capacity: ");
    record += answer("Enter number of divisions: ") + "\n";
    record += answer("Enter number of chickens per division: ") + "\n";
    record += name + "\n" + description + "\n" + capacity + "\n";
    writeAll(journal, record);
    if (::fdatasync(journal) != 0) {
      std::perror("fdatasync");
      return 1;
    }
    option = answer(menu);
  }
  ::close(journal);
  return 0;
}
