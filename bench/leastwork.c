/* The least work each benchmarked job needs, as a careful C program does
 * it: the bytes the job must read, read with as few system calls as that
 * takes, and what it must write, written and synced. The benchmarks time
 * kelto against it (whole processes, alternating) and print the ratio.
 *
 * usage: leastwork [+append OUT SIZE | +write OUT SIZE]... MODE ARGS...
 *   The + options are done after the mode's work, in order: SIZE bytes
 *   appended to OUT and OUT synced (as append below), or OUT written as a
 *   replaced file (as write below). Modes:
 *   leastwork read PATH...
 *       each file read whole (open, read into one buffer until the end,
 *       close); a directory has its listing read instead.
 *   leastwork write OUT SIZE [OUT SIZE...] -- PATH...
 *       the PATHs read as above, then SIZE bytes written to each OUT the way
 *       a replaced file is written: into OUT.tmp, synced, renamed over OUT,
 *       and the directory synced.
 *   leastwork append OUT SIZE [OUT SIZE...] -- PATH...
 *       the PATHs read as above, then SIZE bytes appended to each OUT and
 *       OUT synced, as a reply is added to a message base (an OUT that is
 *       not there is made, and its directory synced too).
 *   leastwork nfa CUTOFF RECSIZE DIR...
 *       each DIR's FILES.DAT read whole; for every record whose upload
 *       stamp (DOS date and time, packed as date * 65536 + time) is later
 *       than CUTOFF, its description entry read from FILES.DMP (pread of
 *       the 2-byte length, then the text). RECSIZE is the record length;
 *       0 takes it from the first record.
 *   leastwork msgwalk DIR
 *       the listing of DIR read, then every entry whose name ends in .msg
 *       (any case) opened, its first 4096 bytes read, and closed.
 * Prints nothing; the exit status is 0 unless a system call failed. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kBuffer = 1 << 17 };
static char buffer[kBuffer];

static int fail(const char* what, const char* path) {
  fprintf(stderr, "leastwork: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

static int read_listing(const char* path) {
  DIR* d = opendir(path);
  if (!d) return fail("opendir", path);
  while (readdir(d) != NULL) {
  }
  closedir(d);
  return 0;
}

/* Reads a file whole; a directory's listing. */
static int read_path(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open", path);
  ssize_t n;
  while ((n = read(fd, buffer, kBuffer)) > 0) {
  }
  if (n < 0 && errno == EISDIR) {
    close(fd);
    return read_listing(path);
  }
  close(fd);
  return n < 0 ? fail("read", path) : 0;
}

static int sync_directory_of(const char* path);

/* size bytes of filler written to fd, then synced. */
static int write_synced(int fd, long long size, const char* path) {
  memset(buffer, 'x', kBuffer);
  while (size > 0) {
    size_t chunk = size < kBuffer ? (size_t)size : kBuffer;
    ssize_t n = write(fd, buffer, chunk);
    if (n <= 0) return fail("write", path);
    size -= n;
  }
  if (fsync(fd) != 0) return fail("fsync", path);
  return 0;
}

static int write_replaced(const char* out, long long size) {
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", out);
  int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("create", tmp);
  if (write_synced(fd, size, tmp) != 0) return 1;
  close(fd);
  if (rename(tmp, out) != 0) return fail("rename", out);
  return sync_directory_of(out);
}

static int sync_directory_of(const char* path) {
  char dir[4096];
  snprintf(dir, sizeof dir, "%s", path);
  char* slash = strrchr(dir, '/');
  if (slash) {
    *slash = '\0';
  } else {
    strcpy(dir, ".");
  }
  int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail("open", dir);
  if (fsync(dfd) != 0) return fail("fsync", dir);
  close(dfd);
  return 0;
}

static int append_synced(const char* out, long long size) {
  int made = 0;
  int fd = open(out, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    made = 1;
    fd = open(out, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }
  if (fd < 0) return fail("open", out);
  if (write_synced(fd, size, out) != 0) return 1;
  close(fd);
  return made ? sync_directory_of(out) : 0;
}

static int nfa_area(const char* dir, uint32_t cutoff, size_t recsize) {
  /* recsize 0: the first record's length byte says (0 there: 64) */
  char path[4096];
  snprintf(path, sizeof path, "%s/FILES.DAT", dir);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open", path);
  int dmp = -1;
  size_t have = 0;
  for (;;) {
    ssize_t n = read(fd, buffer + have, kBuffer - have);
    if (n < 0) return fail("read", path);
    if (n == 0) break;
    have += (size_t)n;
    if (recsize == 0 && have > 13) recsize = buffer[13] ? (unsigned char)buffer[13] : 64;
    if (recsize == 0) continue;
    size_t at = 0;
    for (; at + recsize <= have; at += recsize) {
      const unsigned char* r = (const unsigned char*)buffer + at;
      const size_t stamp = recsize == 68 ? 32 : 30, desc = recsize == 68 ? 44 : 42;
      uint32_t when = ((uint32_t)(r[stamp] | r[stamp + 1] << 8) << 16) | (uint32_t)(r[stamp + 2] | r[stamp + 3] << 8);
      if (when <= cutoff) continue;
      uint32_t offset = (uint32_t)r[desc] | (uint32_t)r[desc + 1] << 8 | (uint32_t)r[desc + 2] << 16 |
                        (uint32_t)r[desc + 3] << 24;
      if (dmp < 0) {
        char dpath[4096];
        snprintf(dpath, sizeof dpath, "%s/FILES.DMP", dir);
        dmp = open(dpath, O_RDONLY | O_CLOEXEC);
        if (dmp < 0) return fail("open", dpath);
      }
      unsigned char len[2];
      char text[1100];
      if (pread(dmp, len, 2, offset) != 2) return fail("pread", dir);
      size_t l = (size_t)(len[0] | len[1] << 8);
      if (l > sizeof text) l = sizeof text;
      if (pread(dmp, text, l, offset + 2) < 0) return fail("pread", dir);
    }
    memmove(buffer, buffer + at, have - at);
    have -= at;
  }
  close(fd);
  if (dmp >= 0) close(dmp);
  return 0;
}

static int has_msg_suffix(const char* name) {
  size_t n = strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".msg") == 0;
}

static int msg_walk(const char* dir) {
  int dfd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail("open", dir);
  DIR* d = fdopendir(dfd);
  if (!d) return fail("fdopendir", dir);
  struct dirent* e;
  while ((e = readdir(d)) != NULL) {
    if (!has_msg_suffix(e->d_name)) continue;
    int fd = openat(dfd, e->d_name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("open", e->d_name);
    if (read(fd, buffer, 4096) < 0) return fail("read", e->d_name);
    close(fd);
  }
  closedir(d);
  return 0;
}

static int run_mode(int argc, char** argv);

int main(int argc, char** argv) {
  int first = 1;
  while (first + 2 < argc && (strcmp(argv[first], "+append") == 0 || strcmp(argv[first], "+write") == 0)) {
    first += 3;
  }
  // The mode reads its arguments from index 1 of the array it is given.
  int status = run_mode(argc - first + 1, argv + first - 1);
  for (int k = 1; status == 0 && k < first; k += 3) {
    const long long size = atoll(argv[k + 2]);
    status = argv[k][1] == 'a' ? append_synced(argv[k + 1], size) : write_replaced(argv[k + 1], size);
  }
  return status;
}

static int run_mode(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: leastwork [+append|+write OUT SIZE]... read|write|append|nfa|msgwalk ...\n");
    return 2;
  }
  const char* mode = argv[1];
  int i = 2;
  if (strcmp(mode, "read") == 0) {
    for (; i < argc; ++i) {
      if (read_path(argv[i]) != 0) return 1;
    }
    return 0;
  }
  if (strcmp(mode, "write") == 0 || strcmp(mode, "append") == 0) {
    int (*put)(const char*, long long) = mode[0] == 'w' ? write_replaced : append_synced;
    int end = i;
    while (end + 1 < argc && strcmp(argv[end], "--") != 0) end += 2;
    if (end >= argc || strcmp(argv[end], "--") != 0) return 2;
    for (int k = end + 1; k < argc; ++k) {
      if (read_path(argv[k]) != 0) return 1;
    }
    for (int k = i; k < end; k += 2) {
      if (put(argv[k], atoll(argv[k + 1])) != 0) return 1;
    }
    return 0;
  }
  if (strcmp(mode, "nfa") == 0 && argc >= 4) {
    uint32_t cutoff = (uint32_t)strtoul(argv[2], NULL, 0);
    size_t recsize = (size_t)strtoul(argv[3], NULL, 0);
    if (recsize != 0 && (recsize < 64 || recsize > 255)) return 2;
    for (i = 4; i < argc; ++i) {
      if (nfa_area(argv[i], cutoff, recsize) != 0) return 1;
    }
    return 0;
  }
  if (strcmp(mode, "msgwalk") == 0 && argc == 3) return msg_walk(argv[2]);
  fprintf(stderr, "leastwork: unknown mode %s\n", mode);
  return 2;
}
