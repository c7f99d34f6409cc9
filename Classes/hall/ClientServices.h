// CClientServices: the account services the program gives its table screens — the relief
// dialog (CAlmsScore) and the player card (CIdCard) behind the game client's
// IClientServices. Installed once at start-up (AppDelegate) and by every program that shows
// a table.
#pragma once

#include "client/ClientServices.h"

class CClientServices final : public IClientServices {
 public:
  // The one instance of the program.
  static CClientServices& Get();
  // Installs the instance for the game client.
  static void Install() { IClientServices::Install(&Get()); }

  void ShowAlms(engine::Node* pParent, std::uint8_t cbReason) override;
  void ShowPlayerCard(engine::Node* pParent, const Person_CIdCard_Info& Info, int nZOrder,
                      int nTag) override;
};
