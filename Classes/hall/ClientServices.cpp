/*
 * Passes requests for the alms dialog and the player card on to CAlmsScore and CIdCard through one
 * shared object.
 */
#include "hall/ClientServices.h"

#include "services/AlmsScore.h"
#include "services/IdCard.h"

CClientServices& CClientServices::Get() {
  // Built on the first call.
  static CClientServices services;
  return services;
}

void CClientServices::ShowAlms(engine::Node* pParent, std::uint8_t cbReason) {
  CAlmsScore::ShowForCase(pParent, cbReason);
}

void CClientServices::ShowPlayerCard(engine::Node* pParent, const Person_CIdCard_Info& Info,
                                     int nZOrder, int nTag) {
  CIdCard::ShowOn(pParent, Info, nZOrder, nTag);
}
