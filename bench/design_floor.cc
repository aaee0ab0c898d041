// The floor of the program's design: the least work that a session must do
// when every home is its own object on the free store, held by plain pointer
// in a std::list, copied for each listing and for the save, with virtual
// functions to save and describe it, but with ideal I/O: save.dat read with
// one read(2) and split with memchr, no stream anywhere, the save written from
// a 1 MiB buffer, then synced and renamed as the program does. It writes the
// same save.dat as the program, and lists the register K times first, as
// option 6 does, with two write(2) per home.
// With "streams", it is the stream floor instead: the thinnest streams that
// the model's interface allows, one std::istream whose buffer is the whole
// file with std::getline for every line, and one std::ostream whose buffer
// goes out by write(2) a megabyte at a time.
// Usage: design_floor [K [streams]]   (in the folder of save.dat)

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <list>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "model/field_text.h"

namespace {

class Home {
 public:
  Home(std::string name, std::string description, int32_t capacity)
      : name(std::move(name)), description(std::move(description)), capacity(capacity) {}
  virtual ~Home() = default;
  Home(const Home&) = delete;
  Home& operator=(const Home&) = delete;

  // Appends the six-line record.
  virtual void save(std::string& out) const = 0;
  // The six lines of the listing.
  virtual std::string toString() const = 0;

 protected:
  void saveCommon(std::string& out) const {
    out.append(name).append("\n").append(description).append("\n");
    out.append(std::to_string(capacity)).append("\n");
  }
  std::string commonText() const {
    return "Name: " + name + "\nDescription: " + description +
           "\nCapacity: " + std::to_string(capacity);
  }

 private:
  std::string name;
  std::string description;
  int32_t capacity;
};

void appendLine(std::string& out, std::string_view line) { out.append(line).append("\n"); }

class Kennel : public Home {
 public:
  Kennel(std::string n, std::string d, int32_t c, bool water, bool poop)
      : Home(std::move(n), std::move(d), c), water(water), poop(poop) {}
  void save(std::string& out) const override {
    appendLine(out, "KENNEL");
    appendLine(out, savedYesNo(water));
    appendLine(out, savedYesNo(poop));
    saveCommon(out);
  }
  std::string toString() const override {
    return "Type: Kennel\n" + commonText() + "\nWith water station: " + listingYesNo(water) +
           "\nWith Poop Dispenser: " + listingYesNo(poop);
  }

 private:
  bool water;
  bool poop;
};

class Stable : public Home {
 public:
  Stable(std::string n, std::string d, int32_t c, int32_t water, int32_t food)
      : Home(std::move(n), std::move(d), c), water(water), food(food) {}
  void save(std::string& out) const override {
    appendLine(out, "STABLE");
    appendLine(out, std::to_string(water));
    appendLine(out, std::to_string(food));
    saveCommon(out);
  }
  std::string toString() const override {
    return "Type: Stable\n" + commonText() + "\nWater Capacity: " + std::to_string(water) + "kg." +
           "\nFood Capacity: " + std::to_string(food) + "kg.";
  }

 private:
  int32_t water;
  int32_t food;
};

class Acquarium : public Home {
 public:
  Acquarium(std::string n, std::string d, int32_t c, double volume, bool ozonizer)
      : Home(std::move(n), std::move(d), c), volume(volume), ozonizer(ozonizer) {}
  void save(std::string& out) const override {
    appendLine(out, "ACQUARIUM");
    appendLine(out, formatDouble(volume));
    appendLine(out, savedYesNo(ozonizer));
    saveCommon(out);
  }
  std::string toString() const override {
    return "Type: Acquarium\n" + commonText() + "\nWater Volume: " + formatDouble(volume) +
           " cubic meters" + "\nWith Ozonizer: " + listingYesNo(ozonizer);
  }

 private:
  double volume;
  bool ozonizer;
};

class Coop : public Home {
 public:
  Coop(std::string n, std::string d, int32_t c, int32_t divisions, int32_t chickens)
      : Home(std::move(n), std::move(d), c), divisions(divisions), chickens(chickens) {}
  void save(std::string& out) const override {
    appendLine(out, "COOP");
    appendLine(out, std::to_string(divisions));
    appendLine(out, std::to_string(chickens));
    saveCommon(out);
  }
  std::string toString() const override {
    return "Type: Coop\n" + commonText() + "\nNumber of Divisions: " + std::to_string(divisions) +
           "\nChickens per Division: " + std::to_string(chickens);
  }

 private:
  int32_t divisions;
  int32_t chickens;
};

class Web : public Home {
 public:
  Web(std::string n, std::string d, int32_t c, double area, double radius)
      : Home(std::move(n), std::move(d), c), area(area), radius(radius) {}
  void save(std::string& out) const override {
    appendLine(out, "WEB");
    appendLine(out, formatDouble(area));
    appendLine(out, formatDouble(radius));
    saveCommon(out);
  }
  std::string toString() const override {
    return "Type: Web\n" + commonText() + "\nSpace Area: " + formatDouble(area) + " square meters" +
           "\nRadius: " + formatDouble(radius);
  }

 private:
  double area;
  double radius;
};

using Homes = std::list<Home*>;

[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(1);
}

std::string readWholeFile(const char* path) {
  int fd = ::open(path, O_RDONLY);
  struct stat status;
  if (fd < 0 || ::fstat(fd, &status) != 0) die(path);
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  if (::read(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) die(path);
  ::close(fd);
  return bytes;
}

// Cuts the next line off `text`.
std::string nextLine(std::string_view& text) {
  const void* end = std::memchr(text.data(), '\n', text.size());
  size_t length = end == nullptr ? text.size() : static_cast<const char*>(end) - text.data();
  std::string line(text.substr(0, length));
  text.remove_prefix(std::min(length + 1, text.size()));
  return line;
}

// The next line of `in`, with std::getline.
std::string nextLine(std::istream& in) {
  std::string line;
  std::getline(in, line);
  return line;
}

template <typename Input>
Home* readHome(Input& text) {
  std::string tag = nextLine(text);
  std::string first = nextLine(text);
  std::string second = nextLine(text);
  std::string name = nextLine(text);
  std::string description = nextLine(text);
  int32_t capacity = parseInt(nextLine(text));
  if (tag == "KENNEL")
    return new Kennel(std::move(name), std::move(description), capacity, first == "yes",
                      second == "yes");
  if (tag == "STABLE")
    return new Stable(std::move(name), std::move(description), capacity, parseInt(first),
                      parseInt(second));
  if (tag == "ACQUARIUM")
    return new Acquarium(std::move(name), std::move(description), capacity, parseDouble(first),
                         second == "yes");
  if (tag == "COOP")
    return new Coop(std::move(name), std::move(description), capacity, parseInt(first),
                    parseInt(second));
  return new Web(std::move(name), std::move(description), capacity, parseDouble(first),
                 parseDouble(second));
}

void writeAll(int fd, std::string_view bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) die("write");
}

void listHomes(Homes homes) {
  for (const Home* home : homes) {
    std::string text = home->toString() + "\n";
    writeAll(STDOUT_FILENO, text);
    writeAll(STDOUT_FILENO, "\n");
  }
}

// An output buffer of 1 MiB that goes to a descriptor with write(2).
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd(fd), buffer(size_t{1} << 20, '\0') {
    setp(buffer.data(), buffer.data() + buffer.size());
  }

 protected:
  int_type overflow(int_type c) override {
    sync();
    if (c != traits_type::eof()) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override {
    writeAll(fd, std::string_view(pbase(), static_cast<size_t>(pptr() - pbase())));
    setp(buffer.data(), buffer.data() + buffer.size());
    return 0;
  }

 private:
  int fd;
  std::string buffer;
};

void writeRecords(int fd, const Homes& homes) {
  std::string buffer;
  buffer.reserve(size_t{1} << 20);
  buffer = std::to_string(homes.size()) + "\n";
  for (const Home* home : homes) {
    home->save(buffer);
    if (buffer.size() >= (size_t{1} << 20)) {
      writeAll(fd, buffer);
      buffer.clear();
    }
  }
  writeAll(fd, buffer);
}

// Each record is built, then written to the stream with one write, as the
// model's save writes it.
void writeRecordsToStream(int fd, const Homes& homes) {
  DescriptorBuffer buffer(fd);
  std::ostream out(&buffer);
  out << homes.size() << '\n';
  std::string record;
  for (const Home* home : homes) {
    record.clear();
    home->save(record);
    out.write(record.data(), static_cast<std::streamsize>(record.size()));
  }
  out.flush();
}

void saveHomes(Homes homes, bool streams) {
  const char temporary[] = ".save.dat.floor";
  int fd = ::open(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) die(temporary);
  if (streams) {
    writeRecordsToStream(fd, homes);
  } else {
    writeRecords(fd, homes);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary, "save.dat") != 0) die("save");
  int folder = ::open(".", O_RDONLY | O_DIRECTORY);
  if (folder < 0 || ::fsync(folder) != 0) die("sync the folder");
  ::close(folder);
}

}  // namespace

template <typename Input>
Homes readHomes(Input& text) {
  Homes homes;
  int32_t count = parseInt(nextLine(text));
  for (int32_t i = 0; i < count; ++i) {
    homes.push_back(readHome(text));
  }
  return homes;
}

Homes loadHomes(bool streams) {
  std::string file = readWholeFile("save.dat");
  if (streams) {
    std::istringstream in(std::move(file));
    return readHomes(in);
  }
  std::string_view text = file;
  return readHomes(text);
}

int main(int argc, char** argv) {
  int listings = argc > 1 ? std::atoi(argv[1]) : 0;
  bool streams = argc > 2 && std::string_view(argv[2]) == "streams";
  Homes homes = loadHomes(streams);
  for (int i = 0; i < listings; ++i) {
    listHomes(homes);
  }
  saveHomes(homes, streams);
  for (Home* home : homes) {
    delete home;
  }
  return 0;
}
