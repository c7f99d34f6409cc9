// IClientServices: what the table screen opens from the account services — the relief
// dialog when the coins run out and the player card of a seat. The game client does not
// depend on the services library: whoever assembles the program installs an implementation
// (the hall's, over CAlmsScore and CIdCard). With none installed nothing opens and a line
// is logged.
#pragma once

#include <cstdint>

#include "engine/Engine.h"
#include "proto/CMD_IdCard.h"

class IClientServices {
 public:
  virtual ~IClientServices() = default;

  // The relief dialog of a relief case (2..5) above pParent.
  virtual void ShowAlms(engine::Node* pParent, std::uint8_t cbReason) = 0;
  // The player card with these figures, added to pParent at nZOrder with tag nTag.
  virtual void ShowPlayerCard(engine::Node* pParent, const Person_CIdCard_Info& Info, int nZOrder,
                              int nTag) = 0;

  // The program's services (not owned; it outlives every table screen); nullptr removes them.
  static void Install(IClientServices* pServices);
  static IClientServices* Installed();
};
