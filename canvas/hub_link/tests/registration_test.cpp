// The registration that the canvas sends at start-up, built from its own
// client configuration file whatever state that file is in.

#include "canvas/hub_link/registration.hpp"

#include <gtest/gtest.h>

namespace tessaly::hub {
namespace {

using core::json::Json;

struct RegistrationCase {
  const char* name;
  const char* own_file;
  Json expected;
};

class RegistrationBody : public ::testing::TestWithParam<RegistrationCase> {};

// The function gets the file's text, not its path, and the whole body is compared, so an extra key
// such as the file's note would fail the row.
TEST_P(RegistrationBody, TakesWhatTheFileHoldsAndDefaultsTheRest) {
  EXPECT_EQ(registration_body(GetParam().own_file), GetParam().expected);
}

// Builds the full body with its five keys. The file may name the port in a flat port_events, but
// the body always nests it under ports.api.
Json registration(const char* host, std::uint64_t api, const char* cert, const char* token) {
  return {{"app", "Tessaly"}, {"host", host}, {"ports", {{"api", api}}}, {"cert_pem", cert}, {"token", token}};
}

// Bad values are replaced one at a time: a port of -1 or 4.5 becomes 4000 while the host "h"
// beside it is kept. A missing certificate or token becomes empty text. Valid JSON that is no
// object gives the full set of defaults, whereas text that does not parse, the empty one included,
// gives a body with the app name alone.
INSTANTIATE_TEST_SUITE_P(
    Table, RegistrationBody,
    ::testing::Values(
        RegistrationCase{
            "TheCanvasesOwnFlatFile",
            R"({"host":"192.168.1.5","port_events":4000,"port_otlp":4318,"cert_pem":"C","token":"T","note":"n"})",
            registration("192.168.1.5", 4000, "C", "T")},
        RegistrationCase{"HostAsNumber", R"({"host":5,"cert_pem":"C","token":"T"})",
                         registration("localhost", 4000, "C", "T")},
        RegistrationCase{"HandEditedPort", R"({"host":"h","ports":{"api":4100}})", registration("h", 4100, "", "")},
        RegistrationCase{"NegativePort", R"({"host":"h","ports":{"api":-1}})", registration("h", 4000, "", "")},
        RegistrationCase{"FractionalPort", R"({"host":"h","ports":{"api":4.5}})", registration("h", 4000, "", "")},
        RegistrationCase{"PortsNotAnObject", R"({"ports":4100})", registration("localhost", 4000, "", "")},
        RegistrationCase{"NotAnObject", R"([1])", registration("localhost", 4000, "", "")},
        RegistrationCase{"NotJson", "{\"host\":", Json{{"app", "Tessaly"}}},
        RegistrationCase{"NoFile", "", Json{{"app", "Tessaly"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaly::hub
