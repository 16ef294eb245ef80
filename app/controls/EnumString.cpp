/*
 * Walks a string list by one index and fills a line edit's completer from such a walk.
 * AttachAutoComplete resets the enumerator, reads it string by string and leaves it at its end.
 */
#include "app/controls/EnumString.h"

#include <QCompleter>
#include <QLineEdit>
#include <QStringList>

#include <algorithm>

namespace vexil {

TEnumString::TEnumString(const std::vector<std::string>& Strings) : FStrings(Strings) {}

HRESULT TEnumString::Next(std::uint32_t celt, std::string* elt, std::uint32_t* pceltFetched) {
  std::uint32_t fetched = 0;
  while (fetched < celt && FCurrIndex < FStrings.size() && elt) {
    elt[fetched++] = FStrings[FCurrIndex++];
  }
  if (pceltFetched) *pceltFetched = fetched;
  // With 3 strings left, a celt of 5 fetches 3 and gives S_FALSE; a celt of 0 gives S_OK.
  return fetched == celt ? S_OK : S_FALSE;
}

HRESULT TEnumString::Skip(std::uint32_t celt) {
  // FCurrIndex never passes the size, so this cannot wrap, and comparing with the rest avoids an
  // overflowing sum.
  const std::size_t left = FStrings.size() - FCurrIndex;
  if (celt <= left) {
    FCurrIndex += celt;
    return S_OK;
  }
  FCurrIndex = FStrings.size();
  return S_FALSE;
}

HRESULT TEnumString::Reset() {
  FCurrIndex = 0;
  return S_OK;
}

HRESULT TEnumString::Clone(IEnumString** enm) {
  if (enm) *enm = nullptr;
  return E_NOTIMPL;
}

QCompleter* AttachAutoComplete(QLineEdit* Edit, IEnumString* Strings) {
  if (!Edit || !Strings) return nullptr;
  QStringList words;
  Strings->Reset();
  std::string word;
  std::uint32_t fetched = 0;
  while (Strings->Next(1, &word, &fetched) == S_OK && fetched == 1) {
    words << QString::fromStdString(word);
  }
  if (words.isEmpty()) return nullptr;
  auto* completer = new QCompleter(words, Edit);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  Edit->setCompleter(completer);
  return completer;
}

}  // namespace vexil
