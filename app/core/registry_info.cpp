/*
 * Reports whether the program's registry key exists under the current user. It also deletes that
 * key after a yes/no confirmation, shows whether the deletion succeeded, and removes the parent
 * key when the sibling program's key is absent.
 */
#include "app/core/registry_info.h"

#include <string>

#include "platform/system/codepage.h"
#include "platform/system/messagebox.h"
#include "platform/system/registry.h"

namespace {

constexpr char kProgramKey[] = "Software\\Quillworks\\ox";
constexpr char kSiblingKey[] = "Software\\Quillworks\\uz";
constexpr char kMakerKey[] = "Software\\Quillworks";

bool keyExists(const char* path) {
  w32::HKEY key = 0;
  if (w32::RegOpenKeyExA(w32::HKEY_CURRENT_USER, path, &key) != w32::ERROR_SUCCESS) return false;
  w32::RegCloseKey(key);
  return true;
}

int say(const char* utf8, const char* captionUtf8, w32::UINT type) {
  // Both strings pass through w32::utf8ToSjis before the narrow-character MessageBoxA call.
  std::string text = w32::utf8ToSjis(utf8), caption = w32::utf8ToSjis(captionUtf8);
  return w32::MessageBoxA(0, text.c_str(), caption.c_str(), type);
}

}  // namespace

bool RegistryInformationExists() { return keyExists(kProgramKey); }

void DeleteRegistryInformation() {
  // Any answer other than IDYES leaves the registry untouched.
  if (say("oxのレジストリ情報を削除します。　よろしいですか？", "確認",
          w32::MB_YESNO | w32::MB_ICONQUESTION) != w32::IDYES)
    return;
  bool deleted = w32::RegDeleteTreeA(w32::HKEY_CURRENT_USER, kProgramKey) == w32::ERROR_SUCCESS;
  if (deleted) say("oxのレジストリ情報を削除しました", "ox", w32::MB_OK);
  else say("oxのレジストリ情報の削除に失敗しました", "ox", w32::MB_OK);
  // Runs whether or not the program's key was deleted; the parent key goes only while the sibling
  // key is missing.
  if (!keyExists(kSiblingKey)) w32::RegDeleteTreeA(w32::HKEY_CURRENT_USER, kMakerKey);
}
