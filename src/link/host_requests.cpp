/*
 * Builds small host requests by adding the code before any other field, since fields are sent in
 * that order; constructors do this, except for TMReportRequest, which stays empty until SetFields
 * is called.
 */
#include "link/host_requests.h"

#include "base/date_text.h"

namespace razadur {

TMSQTVLogOff::TMSQTVLogOff() { AddMessageCode("3363"); }

void TMReportRequest::SetFields() { AddMessageCode("3342"); }

TMOrderIDsRequest::TMOrderIDsRequest() { AddMessageCode("3341"); }

TMSQTVUserMessageAckn::TMSQTVUserMessageAckn(std::string_view seq, std::string_view userName) {
  AddMessageCode("3306");
  Fields.AddField("Seq", seq, false, -1, -1);
  Fields.AddField("Usr", userName, false, -1, -1);
}

TMHostHandshake::TMHostHandshake() {
  AddMessageCode("3361");
  Fields.AddField("Snt", FormatDateTime("yyyymmddhhnnss", platform::Now()), false, -1, -1);
}

}  // namespace razadur
