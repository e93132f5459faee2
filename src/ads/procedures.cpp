// The ADS session family's entries of the procedure table, in the order of the family:
// the session's open and close with their notices, then the connection diagnostics.
#include "ads/procedures.h"

#include "ads/ads.h"

namespace kx::ads {

void addProcedures(std::vector<Procedure>& table) {
  table.push_back(KX_PROC_AS("ADS__OPEN_KARDONEX", ADS_X_OPEN_KARDONEX));
  table.push_back(KX_PROC_AS("ADS__CLOSE_KARDONEX", ADS_X_CLOSE_KARDONEX));
  table.push_back(KX_PROC_AS("ADS__OPEN", ADS_X_OPEN));
  table.push_back(KX_PROC_AS("ADS__CLOSE", ADS_X_CLOSE));
  table.push_back(KX_PROC_AS("ADS__VIDISERVER", ADS_X_VIDISERVER));
  table.push_back(KX_PROC_AS("CADS__YESCONNECT", CADS_X_YESCONNECT));
  table.push_back(KX_PROC_AS("CADS__NOCONNECT", CADS_X_NOCONNECT));
  table.push_back(KX_PROC_AS("CADS__YES_NO_DISCONNECT", CADS_X_YES_NO_DISCONNECT));
  table.push_back(KX_PROC_AS("CADS__YESDISCONNECT", CADS_X_YESDISCONNECT));
  table.push_back(KX_PROC_AS("CADS__NODISCONNECT", CADS_X_NODISCONNECT));
  table.push_back(KX_PROC(ADS_OPEN_TEST));
  table.push_back(KX_PROC_AS("ADS__INFO", ADS_X_INFO));
  table.push_back(KX_PROC(CADS_KOJISERVER32));
  table.push_back(KX_PROC(AX_GETCONNECTIONTYPE));
  table.push_back(KX_PROC(CADS_VIDISERVER));
}

}  // namespace kx::ads
