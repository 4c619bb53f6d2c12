/*
 * Lets a test state its expectation as readable text: from_text parses it into a new message, and
 * expect_same compares that with the reader's result and prints both when they differ.
 */
#pragma once
// Expected records written as protobuf text, compared field by field.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

namespace pellmoor::server::otlp::testing {

template <class Request>
std::unique_ptr<google::protobuf::Message> from_text(const std::string& text) {
  auto m = std::make_unique<Request>();
  // EXPECT rather than ASSERT, which needs a void function; after a bad text the message is still
  // returned and compared.
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, m.get())) << text;
  return m;
}

inline void expect_same(const google::protobuf::Message& got, const google::protobuf::Message& expected) {
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(got, expected))
      << "got:\n" << got.DebugString() << "expected:\n" << expected.DebugString();
}

}  // namespace pellmoor::server::otlp::testing
