#ifndef HABITATS_STORAGE_RUN_FILE_NAMES_H_
#define HABITATS_STORAGE_RUN_FILE_NAMES_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Every name that the program gives a file, built here alone, so that the
// list of them (and the repository's .gitignore) can be checked in one
// place.

// The register, in the working directory, and the copy of a file that a
// save would not give back.
inline constexpr char kSaveFileName[] = "save.dat";
inline constexpr char kBackupFileName[] = "save.dat.bak";

// "save.dat.bak.N", where an older backup is moved aside.
std::string numberedBackupName(unsigned long number);

// The N of a name numberedBackupName gives, of at most nine digits; nothing
// for any other name.
std::optional<unsigned long> numberOfBackup(std::string_view name);

// "NAME.journal" beside the file NAME.
std::filesystem::path journalNameFor(const std::filesystem::path& target);

// "JOURNAL.damaged" for `number` 0, else "JOURNAL.damaged.N": a copy of a
// journal whose records a crash cut or garbled.
std::filesystem::path damagedCopyName(const std::filesystem::path& journal, int number);

// ".NAME.lock" beside the file NAME.
std::filesystem::path lockFileNameFor(const std::filesystem::path& target);

// ".NAME.tmp-" and the 16 hex digits of `random` beside the file NAME: a
// new file, made whole before it takes NAME, at a name that no other user
// can guess to take first.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target, uint64_t random);

// Whether `name` is one that temporaryNameFor gives beside `target`, or one
// of the form ".NAME.tmp-PID-ATTEMPT" that earlier versions gave.
bool isTemporaryNameFor(std::string_view name, const std::filesystem::path& target);

#endif  // HABITATS_STORAGE_RUN_FILE_NAMES_H_
