/*
 * Answers menu text requests by number: 102 loads the selected machine's definition, which also
 * changes the global game state, while other numbers give an empty string.
 */
#include "game/u_MenuText.h"

#include "game/u_Variables.h"

TMenuText* MenuText = nullptr;

namespace {

const std::string& SelectedMachineFile() {
  if (SelectedMachine >= MachineList.size())
    throw EListError("List index out of bounds (" + std::to_string(SelectedMachine) + ")");
  return MachineList[SelectedMachine];
}

}  // namespace

void TMenuText::GetText(uint8_t Id, std::string& S) {
  S.clear();
  switch (Id) {
    case 102: S = MachineDisplayName(LoadMachineDefinition("Machines\\" + SelectedMachineFile())); break;
    default: break;
  }
}
