// The little-endian readers of the halftone resources and the intent and
// halftone-type predicates.

#include <gtest/gtest.h>

#include "sdk/halftone/engine/engine_records.h"
#include "sdk/halftone/resources/engine_services/engine_services.h"

namespace {

TEST(ResourceByteReaders, ReadUnalignedLittleEndianValues) {
  const uint8_t bytes[] = {0x00, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x80};
  EXPECT_EQ(CPR_LeToInt16(bytes + 1), -1);
  EXPECT_EQ(CPR_LeToUint16(bytes + 1), 65535);
  EXPECT_EQ(CPR_LeToUint32(bytes + 3), 0x80000001u);
  EXPECT_EQ(CPR_LeToInt32(bytes + 3), -2147483647);
}

TEST(ResourceByteReaders, Predicates) {
  for (int32_t intent : {7, 24}) EXPECT_EQ(CPR_IsIntentMNVL(intent), 1) << intent;
  for (int32_t intent : {6, 8, 23, 25, -7}) EXPECT_EQ(CPR_IsIntentMNVL(intent), 0) << intent;
  for (int32_t type : {5, 6}) EXPECT_EQ(CPR_IsHtTypeHybridED(type), 1) << type;
  for (int32_t type : {4, 7, -1, 0}) EXPECT_EQ(CPR_IsHtTypeHybridED(type), 0) << type;
}

}  // namespace
