// Any bytes as the configuration file: a file of fewer than eight lines is the only
// failure, every line is kept bounded, and the type and port speed it names lead into
// the matching reader, which reads a well-formed drop file of that type.
#include <string>

#include "door/config_file.h"
#include "door/start.h"
#include "fuzz/drop_file_check.h"

namespace {

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A drop file of the type, or nothing for a type of no reader.
std::string drop_file_for(const std::string& type) {
  using namespace craps::testing;
  if (type == "WILDCAT") return wildcat_file({{28, "X"}});
  if (type == "DOOR.SYS") return door_sys_file({}, "X");
  if (type == "RBBS") {
    return filler_lines(13, {{4, "COM1"}, {5, "2400 BAUD,N,8,1"}, {10, "1"}, {12, "30"}});
  }
  if (type == "PCBOARD") return pcboard_record({.name = "", .filler = ' '});
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using craps::FailureCode;
  using craps::fuzz::require;
  craps::fuzz::FuzzPlatform platform;
  craps::SeededRandom random;
  craps::Visit visit(platform, random);
  platform.memory.put("DOOR.CFG", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    craps::read_config_file(visit, "DOOR.CFG");
  } catch (const craps::DoorFailure& failure) {
    require(failure.code == FailureCode::kInputPastEnd);
    return 0;
  }
  const craps::CallerInfo& caller = visit.caller;
  for (const std::string* text :
       {&caller.bbs_name, &caller.drop_file_path, &caller.bbs_type, &caller.plain_bulletin_path,
        &caller.ansi_bulletin_path, &caller.port_speed}) {
    require(text->size() <= craps::kMaxConfigLine);
  }

  platform.memory.remove("DOOR.CFG");  // so no drop-file path can lead back to it
  const std::string drop = drop_file_for(upper(caller.bbs_type));
  if (!drop.empty()) platform.memory.put(caller.drop_file_path, drop);
  // A type this test has no drop file for finds none (other readers have their own tests).
  const auto failure = craps::fuzz::read_and_check(visit, platform, {FailureCode::kFileNotFound});
  // A well-formed drop file of the named type gives a remote caller at 2400 on COM1.
  if (!drop.empty()) {
    require(!failure && caller.local_mode == 0 && caller.port_name == "COM1");
    require(caller.connect_speed ==
            (upper(caller.bbs_type) == "RBBS" && upper(caller.port_speed) != "NO"
                 ? caller.port_speed
                 : "2400"));
  }
  return 0;
}
