// The Squish on-disk format: <base>.sqd (base header, then message frames)
// and <base>.sqi (one index record per message). All integers little-endian.
//
// Base header, offset 0 of .sqd (256 bytes):
//   0 u16 len            2 u16 rsvd1          4 u32 num_msg
//   8 u32 high_msg      12 u32 skip_msg      16 u32 high_water
//  20 u32 uid           24 char[80] base    104 u32 begin_frame
// 108 u32 last_frame   112 u32 free_frame   116 u32 last_free_frame
// 120 u32 end_frame    124 u32 max_msg      128 u16 keep_days
// 130 u16 sz_sqhdr     132 char[124] rsvd2
//
// Frame header (28 bytes), followed by frame_length bytes of body:
//   0 u32 id (0xAFAE4453)   4 u32 next_frame   8 u32 prev_frame
//  12 u32 frame_length     16 u32 msg_length  20 u32 clen
//  24 u16 frame_type       26 u16 rsvd
// Body of a normal frame: message header (238), control block (clen bytes,
// NUL counted), text (NUL-terminated, NUL counted), slack.
//
// Message header (238 bytes, at frame + 28):
//   0 u32 attr        4 char[36] from     40 char[36] to     76 char[72] subj
// 148 u16 orig zone,net,node,point     156 u16 dest zone,net,node,point
// 164 u16 date written, u16 time      168 u16 date arrived, u16 time
// 172 s16 utc_ofs   174 u32 replyto   178 u32 replies[9]   214 u32 umsgid
// 218 char[20] FTS date
//
// Index record (12 bytes), record k describes message k+1:
//   0 u32 ofs (frame offset)   4 u32 umsgid   8 u32 hash (bit 31: received)
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelto::squish {

// Base header.
constexpr size_t kBaseSize = 256;
constexpr size_t kBaseLen = 0;
constexpr size_t kBaseNumMsg = 4;
constexpr size_t kBaseHighMsg = 8;
constexpr size_t kBaseSkipMsg = 12;
constexpr size_t kBaseHighWater = 16;
constexpr size_t kBaseUid = 20;
constexpr size_t kBaseName = 24;
constexpr size_t kBaseNameSize = 80;
constexpr size_t kBaseBeginFrame = 104;
constexpr size_t kBaseLastFrame = 108;
constexpr size_t kBaseFreeFrame = 112;
constexpr size_t kBaseLastFreeFrame = 116;
constexpr size_t kBaseEndFrame = 120;
constexpr size_t kBaseMaxMsg = 124;
constexpr size_t kBaseKeepDays = 128;
constexpr size_t kBaseSzSqhdr = 130;

// Limits a reader accepts (the reference validation).
constexpr uint32_t kBaseLenMax = 1024;  // exclusive
constexpr uint32_t kMaxMessages = 1000000;

// Frame header.
constexpr size_t kFrameSize = 28;
constexpr uint32_t kFrameId = 0xAFAE4453;
constexpr size_t kFrameIdOfs = 0;
constexpr size_t kFrameNext = 4;
constexpr size_t kFramePrev = 8;
constexpr size_t kFrameLength = 12;
constexpr size_t kFrameMsgLength = 16;
constexpr size_t kFrameClen = 20;
constexpr size_t kFrameType = 24;
constexpr uint16_t kFrameNormal = 0;
constexpr uint16_t kFrameFree = 1;

// Message header.
constexpr size_t kHdrSize = 238;
constexpr size_t kHdrAttr = 0;
constexpr size_t kHdrFrom = 4;
constexpr size_t kHdrTo = 40;
constexpr size_t kHdrSubj = 76;
constexpr size_t kHdrNameSize = 36;
constexpr size_t kHdrSubjSize = 72;
constexpr size_t kHdrOrig = 148;
constexpr size_t kHdrDest = 156;
constexpr size_t kHdrDateWritten = 164;
constexpr size_t kHdrDateArrived = 168;
constexpr size_t kHdrUtcOfs = 172;
constexpr size_t kHdrReplyTo = 174;
constexpr size_t kHdrReplies = 178;
constexpr size_t kHdrReplyCount = 9;
constexpr size_t kHdrUmsgid = 214;
constexpr size_t kHdrFtsDate = 218;
constexpr size_t kHdrFtsDateSize = 20;

// Index record.
constexpr size_t kIdxSize = 12;
constexpr size_t kIdxOfs = 0;
constexpr size_t kIdxUmsgid = 4;
constexpr size_t kIdxHash = 8;
constexpr uint32_t kIdxReceivedBit = 0x80000000;

}  // namespace kelto::squish
