#ifndef HABITATS_STORAGE_RUN_JOURNAL_FILE_H_
#define HABITATS_STORAGE_RUN_JOURNAL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/habitat.h"
#include "storage/files/file_error.h"
#include "storage/files/file_system.h"
#include "storage/formats/checksum.h"
#include "storage/formats/journal_format.h"

// One journal's file, open to append records in the journal's frames, with
// room kept free for a save's mark. It is mechanism only: what the journal
// is doing with it, and what a failure means, is the Journal's to decide.
class JournalFile {
 public:
  bool isOpen() const { return file != nullptr; }

  // Makes the new file `path`, its user's alone, and makes durable its first
  // two lines, which name `extended` as the save.dat that it extends, and its
  // name where the folder can be synced. A file whose header failed is
  // removed and closed: a crash leaves either no journal or one that the
  // next run knows.
  FileError make(FileSystem& files, const std::filesystem::path& path, const ContentId& extended);

  // Opens the journal `path` that the start read, of text `content`, to
  // append to it; its name must still give the file `read`.
  FileError reopen(FileSystem& files, const std::filesystem::path& path, const FileStatus& read,
                   const JournalText& content);

  // Appends the record of `home` whole at once, through buffers that do not
  // grow with the home, so that running out of memory loses none.
  FileError appendHome(const Habitat& home);

  // Appends `record`, framed, in the room kept for it.
  FileError append(std::string_view record);

  // Makes every byte appended durable.
  FileError sync();

  // Drops every record, so that the next one follows the header.
  FileError cutToHeader();

  // Whether `path` still names the file open; nothing when that cannot be
  // told.
  std::optional<bool> isAt(FileSystem& files, const std::filesystem::path& path) const;

  void close();

 private:
  FileError reserveFor(size_t bytes);
  FileError write(std::string_view bytes);

  File file;
  std::string nonce;        // of its frames
  uint64_t headerSize = 0;  // where its records begin
  uint64_t size = 0;        // its bytes, as far as they were written whole
  uint64_t reserved = 0;    // the bytes that the file system holds for it
};

#endif  // HABITATS_STORAGE_RUN_JOURNAL_FILE_H_
