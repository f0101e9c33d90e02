// The command that deletes the program's registry information (File menu,
// "レジストリ情報の削除"): the key "Software\Quillworks\ox" of the current
// user with its subkeys, and the maker's key "Software\Quillworks" as well when
// no other program of the maker ("Software\Quillworks\uz") keeps it. Qt-free:
// the question and the outcome go through w32::MessageBoxA.
#pragma once

// True when the key "Software\Quillworks\ox" exists (the menu item is shown then).
bool RegistryInformationExists();

// Asks first (Yes/No); on Yes deletes and says whether the deletion of the
// program's key succeeded. The deletion of the maker's key is silent. Hiding
// the menu item afterwards is the caller's part.
void DeleteRegistryInformation();
