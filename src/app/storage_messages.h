#ifndef HABITATS_APP_STORAGE_MESSAGES_H_
#define HABITATS_APP_STORAGE_MESSAGES_H_

#include <string>

#include "storage/files/file_error.h"
#include "storage/run/storage_report.h"

// The words that tell the user what the storage found: the storage reports
// events as data, and every line said of them is made here.

// The line, without its line end, that says `event` on standard error.
std::string storageMessage(const StorageEvent& event);

// Why `failure` happened, with the step that failed and its file where the
// storage named them: "cannot rename '.save.dat.tmp-7-0' to 'save.dat':
// Permission denied".
std::string failureWithStep(const FileError& failure);

#endif  // HABITATS_APP_STORAGE_MESSAGES_H_
