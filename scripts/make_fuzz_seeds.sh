#!/bin/bash
# Rebuilds the seed corpora of the fuzz targets in fuzz/seeds/<target>/ from
# the demo BBS (built and run in a scratch directory: AREA.DAT by keltool,
# compiled file lists, Squish and *.MSG areas with requests and Kelto's
# replies, KELTO.NFA) and from the cases the unit tests use. Each seed is
# written in its target's input framing (see the comment at the top of each
# fuzz/fuzz_<name>.cpp). The seeds are small on purpose: they show the
# fuzzer the shapes of real input, the fuzzer finds the rest.
#
# Messages and time stamps that Kelto writes carry the time of the run, so a
# rebuild changes those bytes and nothing else.
# usage: scripts/make_fuzz_seeds.sh BUILD_DIR   (a build with kelto and keltool)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
kelto="$build/kelto"
keltool="$build/tools/keltool/keltool"
seeds="$root/fuzz/seeds"
export TZ=UTC

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ---- byte helpers -------------------------------------------------------

# One byte of the given value; little-endian numbers as raw bytes.
byte() { printf '%b' "\\x$(printf %02x $(($1 & 255)))"; }
le16() { byte "$1"; byte $(($1 >> 8)); }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }

# N bytes of one character.
fill() { head -c "$2" /dev/zero | tr '\0' "$1"; }

# Text with LF line ends turned into CR LF.
crlf() { sed 's/$/\r/'; }

# Puts the bytes of stdin into FILE at OFFSET, nothing else changed.
patch_at() { dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

size_of() { stat -c %s "$1"; }

# ---- the demo BBS, run once ----------------------------------------------

build_demo() {
  local bbs=$scratch/bbs
  cp -r "$root/demo" "$bbs"
  cd "$bbs"
  "$keltool" areas build areas.txt AREA.DAT
  while read -r path size days; do
    case "$path" in '' | '#'*) continue ;; esac
    fill K "$size" >"$path"
    touch -d "@$(($(date +%s) - days * 86400))" "$path"
  done <files.txt
  for list in files/util/FILES.BBS files/games/FILES.BBS files/docs/docs.lst files/sysop/FILES.BBS; do
    local layout=()
    [ "$list" = files/games/FILES.BBS ] && layout=(--linux)
    "$keltool" files compile "${layout[@]}" "$list" "$(dirname "$list")/"
  done
  echo "Welcome to the demo BBS." |
    "$keltool" msg post --netmail squish msg/netmail --from Sysop --to Sysop --subject Welcome \
      --orig 2:280/100 --dest 2:280/100 --text - >/dev/null
  while IFS='|' read -r type area from addr to subject; do
    case "$type" in '' | '#'*) continue ;; esac
    echo "Please look for: $subject" |
      "$keltool" msg post "$type" "$area" --from "$from" --to "$to" --subject "$subject" \
        --orig "$addr" --dest 2:280/100 --attr 0 --text - >/dev/null
  done <requests/requests.txt
  # A *.MSG netmail area with point addresses (INTL, FMPT and TOPT lines).
  printf 'Please look for: arj\r' |
    "$keltool" msg post --netmail msg msg/netmsg --from "Pete Point" --to VeduDedi --subject arj \
      --orig 2:280/5.3 --dest 2:280/100.1 --text - >/dev/null
  printf 'Any news?\r' |
    "$keltool" msg post --netmail msg msg/netmsg --from Sysop --to "Joe User" --subject "Re: arj" \
      --orig 21:1/101 --dest 2:280/5 --attr 0 --date "2024-02-29 23:59:58" --text - >/dev/null
  "$kelto" >/dev/null
  "$kelto" /NFA >/dev/null
  cd "$root"
}

# ---- one directory per target ---------------------------------------------

seed_areasetup() {
  local out=$seeds/fuzz_areasetup bbs=$scratch/bbs
  cp "$bbs/AREA.DAT" "$out/demo.dat"
  head -c 2800 "$bbs/AREA.DAT" >"$out/demo_truncated.dat"
  # Longer records, every field filled to its last byte, levels around the
  # limit the target passes (100).
  cat >"$scratch/areas.txt" <<EOF
reclen 1200
area $(fill N 39)
  download /$(fill d 77)/
  filelist $(fill l 79)
  description $(fill x 79)
  level 100
area LOW
  download C:\\FILES\\LOW\\
  level -32768
area HIGH
  download files/high/
  level 101
area NOFILES
  description messages only
EOF
  "$keltool" areas build "$scratch/areas.txt" "$out/long_fields.dat"
  cp "$out/long_fields.dat" "$out/bad_id.dat"
  printf 'ADAX' | patch_at "$out/bad_id.dat" 1200
}

seed_controlfile() {
  local out=$seeds/fuzz_controlfile
  cp "$root/demo/Kelto.Ctl" "$out/demo.ctl"
  crlf <"$root/demo/Kelto.Ctl" >"$out/demo_crlf.ctl"
  cat >"$out/every_keyword.ctl" <<'EOF'
areafile C:\MAX\AREA.DAT
headerfile hdr.txt ; the header
origin: Keltora BBS, the home of Kelto
maxseclevel 50
maxfinds 30
minwild 3
minsubs 4
killsent
replaceextension
searchcontinuations
skiplocal
replywithquery
maxrequestage 14
dontallowfuture
defaultage 10
newfilelistage 45
newfilefrom Sysop of Keltora
newfileto All
newfilesubject New files this week # and a comment
skipname FILES.BBS
skipname DESCRIPT.ION
filelistheader C:\MAX\HEADER.TXT
busyfile /var/spool/fido/crashmail.prefs.busy
busyfile C:\FIDO\HPT.LCK
netmail C:\MAX\NETMAIL msg
group all: *
group nosys *,!SYSOP*,!PRIV?
findarea Replies
  basename C:\MAX\MSG\FIND
  msgtype Squish
  address 2:280/100.7
  replyarea C:\MAX\MSG\REPLIES
  replyatype Squish
  group nosys
end
findarea Net
  basename /bbs/msg/findnet
  netreply
  address 21:1/101
  group unknown
END
newfilesarea
  basename /bbs/msg/newfiles
  msgtype fido
  address 2:280/100
  minfiles 3
  group all
end
EOF
  printf 'findarea\nbasename b\naddress 2:280\nend\n' >"$out/bad_address.ctl"
  printf 'findarea x\n basename b\n replyarea ab\nend\n' >"$out/bad_replyarea.ctl"
  printf 'newfilesarea\n minfiles 2\nend\nfindarea\n' >"$out/no_basename.ctl"
  {
    printf 'origin %s\r\n' "$(fill o 600)"
    printf 'maxfinds 99999\rminwild -5\nmaxseclevel 0x10\n'
    printf 'killsentence\n\tgroup\n;findarea\nfindarea %s\n' "$(fill n 60)"
    printf '  basename %s\n  address 2:280/100.99999\n' "$(fill b 100)"
  } >"$out/odd_lines.ctl"
  printf 'findarea Files\nbasename a\naddress 2:280\nreplyarea ab\nend\nnewfilesarea\nmsgtype jam\n''basename b\nminfiles five\nend\ngroup net A*, B*\nconsolecharset utf-8\nsearchaccents\nfindarea X\n' \
    >"$out/every_fault.ctl"
}

seed_filesbbs() {
  local out=$seeds/fuzz_filesbbs
  cp "$root/demo/files/util/FILES.BBS" "$out/demo_util.bbs"
  cp "$root/demo/files/games/FILES.BBS" "$out/demo_games.bbs"
  crlf <"$root/demo/files/docs/docs.lst" >"$out/demo_docs_crlf.bbs"
  printf '\r\n INDENT.ZIP begins with a blank\r\n\tTAB.ZIP begins with a tab\r\n-----------------\r\n; comment\r\n\x8eNAME.ZIP begins with a CP437 letter\r\n                                 \r\n\x01CTRL.ZIP\r\nOK.ZIP the one entry\r\n     +continued description\r\n' \
    >"$out/no_entries.bbs"
  printf 'C:\\uploads\\new.zip New one\r\nutil.zip Disk Tools\r\nA.ZIP\t\t desc\n1ST.ARJ x\nC:\\X\\ d\nB.ZIP \x84\x94 \x8e\nC.\rZIP d\re\r\nD.ZIP ab\0cd\nE.ZIP tw\x1ao\r\nF.ZIP after the end\r\n' \
    >"$out/odd_entries.bbs"
  # 600 characters: read as a line of 511 and one of 89.
  printf 'LONG.ZIP %sNEXT.ZIP%s\r\nLAST.ZIP\r\n' "$(fill d 502)" "$(fill e 81)" >"$out/long_line.bbs"
  # UTF-8: letters CP437 lacks beside a euro sign and a '?', in a name, in
  # a continuation line, after a lone CR, and a character cut short.
  printf 'SONDAG.ZIP S\xc3\xb8ndag S\xe2\x82\xacndag ?\r\nb\xc3\xbcro.zip M\xc3\x9asica\r\n  | \xc3\x98 \xc3\x9e\r\nCR.ZIP a\rb \xc3\xb8\r\nCUT.ZIP \xc3\r\n' \
    >"$out/utf8_accents.bbs"
}

# A compiled list in the target's framing: the FILES.DAT length, FILES.DAT,
# FILES.DMP.
compiled_seed() {
  { le16 "$(size_of "$1")"; cat "$1" "$2"; } >"$3"
}

# One FILES.DAT record: name, DOS date, DOS time, size, description offset.
dat_record() {
  printf '%s' "$1"
  fill '\0' $((30 - ${#1}))
  le16 "$2"
  le16 "$3"
  le32 "$4"
  fill '\0' 4
  le32 "$5"
  fill '\0' 18
}

# One record of the Linux port's 68-byte layout: name, flags, upload date,
# size, description offset (byte 13 holds the length, 68).
linux_record() {
  printf '%s' "$1"
  fill '\0' $((13 - ${#1}))
  byte 68
  le16 "$2"
  fill '\0' 16
  le16 "$3"
  le16 0
  le32 "$4"
  fill '\0' 4
  le32 "$5"
  fill '\0' 20
}

seed_compiled() {
  local out=$seeds/fuzz_compiled bbs=$scratch/bbs/files
  compiled_seed "$bbs/util/FILES.DAT" "$bbs/util/FILES.DMP" "$out/demo_util"
  compiled_seed "$bbs/games/FILES.DAT" "$bbs/games/FILES.DMP" "$out/demo_games"
  compiled_seed "$bbs/docs/docs.DAT" "$bbs/docs/docs.DMP" "$out/demo_docs"
  # Hand-made: a 299-byte description (above the listing's 255), an entry
  # cut off by the end of FILES.DMP, offsets at 0, past the end and
  # negative, a date of 2107 and a negative size, a trailing half record.
  local dat=$scratch/odd.DAT dmp=$scratch/odd.DMP
  {
    fill '\0' 2
    le16 300
    fill x 150
    printf '\xcd\xcd %s' "$(fill y 146)"
    fill '\0' 1
    le16 40
    printf 'cut short'
  } >"$dmp"
  {
    dat_record BIG.ZIP 0x586F 0x6DAF 123456 2
    dat_record ZERO.ZIP 0x586F 0x6DAF 1 0
    dat_record CUT.ZIP 0x586F 0x6DAF 7 304
    dat_record PAST.ZIP 0xFF9F 0xBF7D -1 9999
    dat_record NEG.ZIP 0 0 0 -2
    printf 'HALF.ZIP'
  } >"$dat"
  compiled_seed "$dat" "$dmp" "$out/odd_records"
  # The Linux port's layout: a 3,000,000,000-byte file, a 1000-character
  # description, an offline, a deleted and an every-flag record, a
  # description length past the dump's end.
  dat=$scratch/linux.DAT dmp=$scratch/linux.DMP
  {
    fill '\0' 3
    le16 1001
    fill z 1000
    fill '\0' 1
    le16 500
    printf 'past the end'
  } >"$dmp"
  {
    linux_record CDIMAGE.ISO 0x01 0x586F 3000000000 3
    linux_record GONE.ZIP 0x03 0 0 3
    linux_record DELETED.ZIP 0x05 0x586F 5 3
    linux_record EVERYBIT.ZIP 0xFFFF 0x586F 5 3
    linux_record PAST.ZIP 0x41 0x586F 9 1006
  } >"$dat"
  compiled_seed "$dat" "$dmp" "$out/linux_records"
}

seed_finder() {
  local out=$seeds/fuzz_finder i=0 request wild=""
  for n in $(seq 0 19); do wild+="QQ$n* "; done
  local requests=(
    'modem util*'
    '"disk tools" doom*'
    'arj'
    'just a chat message, not a request'
    'UT?L.ZIP *.ZIP'
    "'disk tools'x \"it's\""
    '"unterminated quote'
    '/util -a_b!@#$%^ util,modem (x) a+b'
    'a"b c" d ""'
    $'caf\x82 bar \xe1 \tq\r\n'
    "${wild}UTIL* modem"
    "$(fill w 300) *"
    $'\xc3\xa4rger im B\xc3\xbcro b\x81ro \x8eRGER s\xc3\xb8n*'
  )
  for request in "${requests[@]}"; do
    printf '%s' "$request" >"$out/request$i"
    i=$((i + 1))
  done
}

seed_listings() {
  local out=$seeds/fuzz_listings
  # The first byte also picks where the header text is cut.
  printf 'Collection of small DOS utilities, including a long description that the reply wraps at the seventy-seventh column' \
    >"$out/description_long"
  printf 'Disk tools, version 3: sector editor, unerase, defrag' >"$out/description"
  fill z 255 >"$out/description_one_word"
  printf '\xc9\xcd\xcd Box \xcd\xcd\xbb drawn\n second line\t tab  %s end' "$(fill ' ' 70)" \
    >"$out/description_cp437"
  cp "$root/demo/listhead.txt" "$out/header_demo"
  cp "$root/tests/listings/fixtures/header.txt" "$out/header_utf8"
  printf '\x07Header\r\n\r\nwith a lone CR\r here\r\r\nand one at the end\r' >"$out/header_cr"
}

seed_patterns() {
  local out=$seeds/fuzz_patterns
  printf '*,!SYSOP*\0UTIL' >"$out/demo_public"
  printf 'GAMES\0GAMES' >"$out/demo_games"
  printf '*,!TEST*\0testarea' >"$out/exclude"
  printf 'A?C, *A*,!!A\0abc' >"$out/wildcards"
  printf 'ABCDEFGHIJ*,X\0X' >"$out/long_pattern"
  printf '!A,*,!A,,\0%s' "$(fill N 45)" >"$out/unterminated_name"
  printf 'A* ,B*\0 BOOKS' >"$out/blanks"
}

seed_tempname() {
  local out=$seeds/fuzz_tempname
  printf 'ALLFILES.LST.kelto-12345-a1b2c3.tmp' >"$out/listing"
  printf 'kelto-4194304-0.tmp' >"$out/message"
  printf 'msg/area/kelto-7-zzzzzzzzzzzzz.tmp' >"$out/path"
  printf 'ALLFILES.LST.Ab12Cd' >"$out/earlier_listing"
  printf 'kelto123-4.tmp' >"$out/earlier_message"
  printf '.kelto-012-AB.tmp~' >"$out/near_miss"
}

seed_busyfile() {
  local out=$seeds/fuzz_busyfile
  printf '4711 kelto\n' >"$out/kelto"
  printf '' >"$out/crashmail"
  printf '4711\n' >"$out/pid_only"
  printf '4711 kelto' >"$out/cut_short"
  printf '%s kelto\n' "$(fill 9 30)" >"$out/long_pid"
}

# KELTO.NFA records: path (80 bytes, NUL-terminated) and stamp.
nfa_record() {
  printf '%s' "$1"
  fill '\0' $((80 - ${#1}))
  le32 "$2"
}

seed_timestamps() {
  local out=$seeds/fuzz_timestamps
  cp "$scratch/bbs/KELTO.NFA" "$out/demo.nfa"
  {
    nfa_record /bbs/msg/newfiles 1700000000
    fill p 80
    le32 -1
    nfa_record 'C:\MAX\MSG\NEWGAMES' -2147483648
    nfa_record /bbs/msg/newfiles 0
    printf 'partial record'
  } >"$out/odd.nfa"
  local field='msg/newfiles?old bytes behind the NUL'
  { printf '%s' "$field" | tr '?' '\0'; fill '\0' $((80 - ${#field})); le32 2147483647; } >"$out/garbage.nfa"
}

# *.MSG files in the target's framing: the files, one after the other,
# each ended by "\n--\n" but the last.
msg_seed() {
  local out=$1 first=1
  shift
  : >"$out"
  for f in "$@"; do
    [ $first -eq 1 ] || printf '\n--\n' >>"$out"
    first=0
    cat "$f" >>"$out"
  done
}

seed_msgfile() {
  local out=$seeds/fuzz_msgfile bbs=$scratch/bbs/msg
  msg_seed "$out/demo_find" "$bbs"/findmsg/*.msg
  msg_seed "$out/netmail_points" "$bbs"/netmsg/*.msg
  # From, to and subject filled to their last byte, without a NUL.
  local full=$scratch/full.msg
  local request=("$bbs"/findmsg/*.msg)
  cp "${request[0]}" "$full"
  { fill F 36; fill T 36; fill S 72; } | patch_at "$full" 0
  msg_seed "$out/no_nul_fields" "$full"
  # A header cut short, an empty file and a header without text.
  head -c 100 "$full" >"$scratch/short.msg"
  : >"$scratch/empty.msg"
  head -c 190 "$full" >"$scratch/header_only.msg"
  msg_seed "$out/broken" "$scratch/short.msg" "$scratch/empty.msg" "$scratch/header_only.msg"
}

# A Squish area in the target's framing: an even byte, the .sqd length,
# the .sqd, the .sqi.
squish_seed() {
  { printf '\0'; le16 "$(size_of "$1.sqd")"; cat "$1.sqd" "$1.sqi"; } >"$2"
}

# Patches (two-byte offset, one byte) to the target's own three-message
# area, after an odd byte.
squish_patches() {
  local out=$1
  shift
  printf '\x01' >"$out"
  while [ $# -ge 2 ]; do
    { le16 "$1"; byte "$2"; } >>"$out"
    shift 2
  done
}

seed_squish() {
  local out=$seeds/fuzz_squish bbs=$scratch/bbs/msg
  squish_seed "$bbs/find" "$out/demo_find"
  squish_seed "$bbs/netmail" "$out/demo_netmail"
  squish_seed "$bbs/newfiles" "$out/demo_newfiles"
  squish_seed "$bbs/newgames" "$out/demo_empty"
  # Offsets: base header num_msg 4, high_msg 8, uid 20, begin_frame 104,
  # end_frame 120; first frame (256) next 260, frame_length 268,
  # msg_length 272, clen 276, frame_type 280.
  squish_patches "$out/patch_none"
  squish_patches "$out/patch_counts" 4 5 8 5
  squish_patches "$out/patch_uid" 20 0 8 2
  squish_patches "$out/patch_chain" 260 0 104 0x20 121 0
  squish_patches "$out/patch_frame" 268 0xff 274 1 277 0x10 280 1
}

# Command lines, each argument ended by a NUL byte; the first argument is
# also read as a drive line and the second as a path to map through it.
seed_cmdline() {
  local out=$seeds/fuzz_cmdline
  printf 'C /srv/bbs/c\0C:\\MAX\\AREA.DAT' >"$out/drive_map"
  printf 'd: /mnt/d\0D:FILES\\UTIL' >"$out/drive_relative"
  printf '/ALL\0--quiet' >"$out/listings_quiet"
  printf '/NFA\0--dir\0/srv/bbs\0--wait' >"$out/nfa_dir_wait"
  printf '%s' '-h' >"$out/help"
  printf '%s' '--version' >"$out/version"
  printf '%s\0%s' '--check' '/?' >"$out/check_and_help"
  printf 'Q: /x\0Q:\\..\\..\\etc' >"$out/drive_dotdot"
}

# A request's control information (MSGID searched), the serial file, and
# text converted from UTF-8 (any framing: the target reads all three ways).
seed_kludges() {
  local out=$seeds/fuzz_kludges
  printf '\001MSGID: 2:280/5555.7 0001e240\001PID: Max 3\001' >"$out/msgid"
  printf '\001MSGID: 2:280/5555@fidonet 12ab34cd\r' >"$out/msgid_domain"
  printf '\001MSGID: %s' "$(fill x 140)" >"$out/msgid_long"
  printf '0001e240\r\n' >"$out/serial_crlf"
  printf 'ffffffff' >"$out/serial_top"
  printf 'Gr\303\274\303\237e \342\224\200 caf\303\251 \360\237\230\200 \300\257' >"$out/utf8_mixed"
  printf '\001CHRS: UTF-8 4\001PID: Max 3\001CHARSET: LATIN-1' >"$out/chrs"
}

# Needles (each ended by a NUL byte) after a byte that bounds their number,
# then a file list's text.
seed_multimatch() {
  local out=$seeds/fuzz_multimatch
  printf '\003ZIP\0ARJ\0modem\0PKZIP204.EXE  Zip archiver\r\nARJ241.EXE Arj\r\n' >"$out/three_terms"
  printf '\002AB\0ABAB\0ABABABAB' >"$out/overlap"
  printf '\001\0empty needle' >"$out/empty_needle"
  printf '\002\202\0\x81\0\202\x81 high bytes \x81\x82' >"$out/high_bytes"
  { printf '\027'; for i in $(seq 1 24); do printf 'T%d\0' "$i"; done; printf 'xT7yT24z'; } >"$out/many"
}

main() {
  if [ ! -x "$kelto" ] || [ ! -x "$keltool" ]; then
    echo "no kelto and keltool in $build" >&2
    exit 1
  fi
  build_demo
  local target name
  for target in "$root"/fuzz/fuzz_*.cpp; do
    name=$(basename "$target" .cpp)
    rm -rf "${seeds:?}/$name"
    mkdir -p "$seeds/$name"
    if ! declare -F "seed_${name#fuzz_}" >/dev/null; then
      echo "no seeds for $name: add seed_${name#fuzz_} to $0" >&2
      exit 1
    fi
    "seed_${name#fuzz_}"
  done
  du -sh --apparent-size "$seeds"
}

main
