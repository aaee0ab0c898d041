#include "create/kind_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/home_kinds.h"
#include "scripted_console.h"
#include "session_texts.h"

namespace {

// The kind at `at` of the list of dialogs is the model's kind at `at`: its
// dialog asks the questions that the tests' texts hold and builds a home of
// that kind.
void expectDialogOfKindAt(size_t at) {
  const KindDialog& kind = kindDialogs()[at];
  EXPECT_EQ(kind.tag, homeKinds()[at].tag);
  EXPECT_EQ(kDialogs[at].option, std::to_string(at + 1));
  ScriptedConsole console("\n\n0\n0\n0\n");
  std::unique_ptr<Habitat> created(kind.create(console));
  EXPECT_EQ(console.output(), dialogOutput(kDialogs[at])) << kind.tag;
  std::unique_ptr<Habitat> empty(homeKinds()[at].newEmptyHome());
  EXPECT_EQ(created->toString(), empty->toString()) << kind.tag;
}

// Each kind of the model has its dialog and menu line, in the model's
// order, and the tests' texts for it.
TEST(KindDialogsTest, EveryKindHasItsDialogInTheModelsOrder) {
  ASSERT_EQ(kindDialogs().size(), homeKinds().size());
  ASSERT_EQ(std::size(kDialogs), kindDialogs().size());
  for (size_t at = 0; at < kindDialogs().size(); ++at) {
    expectDialogOfKindAt(at);
  }
}

}  // namespace
