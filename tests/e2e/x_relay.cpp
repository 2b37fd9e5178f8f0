/*
** x_relay.cpp -- a relay between one X client and the test's X server, on
** a thread of the test. It splits both streams into X messages only to know
** where a request or an event begins and ends; the bytes pass unchanged.
*/
#include <errno.h>
#include <stddef.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include "e2e/x_relay.h"

namespace {

enum { X_PUT_IMAGE = 72, X_KEY_RELEASE = 3, X_REPLY = 1, X_GENERIC_EVENT = 35 };

/* Where one side's stream stands: the first bytes of the message it is in,
   gathered until they tell its length, then how much of it is still to come. */
struct STREAM_S {
  int from_server;
  int setup_done = 0;  /* the connection's opening exchange is over */
  int big_endian = 0;  /* as the client's first byte says */
  std::string head;
  size_t left = 0;
};

unsigned field16(const STREAM_S *s, size_t at) {
  const unsigned char *b = (const unsigned char *)s->head.data() + at;
  return s->big_endian ? (unsigned)(b[0] << 8 | b[1]) : (unsigned)(b[1] << 8 | b[0]);
}

size_t field32(const STREAM_S *s, size_t at) {
  return s->big_endian ? (size_t)field16(s, at) << 16 | field16(s, at + 2)
                       : (size_t)field16(s, at + 2) << 16 | field16(s, at);
}

size_t padded(size_t n) { return (n + 3) & ~(size_t)3; }

/* The bytes of the header that tell the message's length. */
size_t head_needed(const STREAM_S *s) {
  if (s->from_server) return 8;
  if (!s->setup_done) return 12;
  /* a request of length 0 gives its length in the next four bytes (BIG-REQUESTS) */
  return s->head.size() >= 4 && field16(s, 2) == 0 ? 8 : 4;
}

size_t message_size(const STREAM_S *s) {
  if (!s->setup_done && s->from_server) return 8 + 4 * (size_t)field16(s, 6);
  if (!s->setup_done) return 12 + padded(field16(s, 6)) + padded(field16(s, 8));
  if (s->from_server) {
    int type = s->head[0] & 0x7f;
    return 32 + (type == X_REPLY || type == X_GENERIC_EVENT ? 4 * field32(s, 4) : 0);
  }
  size_t units = field16(s, 2);
  return 4 * (units ? units : field32(s, 4));
}

/* The message's kind: a request's opcode, an event's or reply's type; -1
   for the opening exchange. */
int message_type(const STREAM_S *s) {
  if (!s->setup_done) return -1;
  return (unsigned char)s->head[0] & (s->from_server ? 0x7f : 0xff);
}

/* Walks n bytes of the stream: *started set when a message of type
   `start_type` begins in them, *ended when one of `end_type` ends. */
void walk(STREAM_S *s, const char *p, size_t n, int start_type, int *started, int end_type,
          int *ended) {
  while (n > 0) {
    if (s->left == 0) {
      if (!s->setup_done && !s->from_server && s->head.empty()) s->big_endian = *p == 'B';
      s->head += *p++;
      n--;
      if (s->head.size() < head_needed(s)) continue;
      s->left = message_size(s) - s->head.size();
      if (message_type(s) == start_type) *started = 1;
    } else {
      size_t k = n < s->left ? n : s->left;
      p += k;
      n -= k;
      s->left -= k;
    }
    if (s->left == 0) {
      if (message_type(s) == end_type) *ended = 1;
      s->setup_done = 1;
      s->head.clear();
    }
  }
}

/* Reads what fd has into `to`: 0, or -1 when its side has closed. */
int take(int fd, std::string *to, STREAM_S *s, int start_type, int *started, int end_type,
         int *ended) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return -1;
  if (n < 0) return 0;
  walk(s, buf, (size_t)n, start_type, started, end_type, ended);
  to->append(buf, (size_t)n);
  return 0;
}

/* Writes what `from` holds as far as fd takes it: 0, or -1 when its side has closed. */
int give(int fd, std::string *from) {
  if (from->empty()) return 0;
  ssize_t n = write(fd, from->data(), from->size());
  if (n < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  from->erase(0, (size_t)n);
  return 0;
}

int connect_server(const std::string &path) {
  struct sockaddr_un a = {};
  a.sun_family = AF_UNIX;
  snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

void relay_run(X_RELAY_S *r) {
  int client = -1;
  while (client < 0 && !r->ending) {
    struct pollfd p = {r->listen_fd, POLLIN, 0};
    if (poll(&p, 1, 20) > 0) client = accept4(r->listen_fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }
  int server = client < 0 ? -1 : connect_server(r->server);
  STREAM_S up, down;
  up.from_server = 0;
  down.from_server = 1;
  std::string to_client, to_server;
  int release_passed = 0;
  while (server >= 0 && !r->ending) {
    int holding = r->holding, hold_server = r->hold_server;
    struct pollfd p[2] = {{client, 0, 0}, {server, 0, 0}};
    if (!holding) p[0].events |= POLLIN;
    if (!to_client.empty() && !hold_server) p[0].events |= POLLOUT;
    if (!hold_server) p[1].events |= POLLIN;
    if (!to_server.empty()) p[1].events |= POLLOUT;
    /* a short wait: the flags the test sets are looked at between */
    if (poll(p, 2, 5) < 0 && errno != EINTR) break;
    int picture = 0, release = 0, unused = 0;
    if ((p[0].revents & (POLLIN | POLLHUP | POLLERR)) &&
        (holding || take(client, &to_server, &up, X_PUT_IMAGE, &picture, -2, &unused) != 0))
      break;
    if ((p[1].revents & (POLLIN | POLLHUP | POLLERR)) &&
        (hold_server || take(server, &to_client, &down, -2, &unused, X_KEY_RELEASE, &release) != 0))
      break;
    down.big_endian = up.big_endian;  /* the server answers in the client's order */
    if (picture && r->hold_picture) {
      r->hold_picture = 0;
      r->holding = 1;
      release_passed = 0;
    }
    if (release && r->holding) release_passed = 1;
    if ((!hold_server && give(client, &to_client) != 0) || give(server, &to_server) != 0) break;
    /* read: none of it is left in the client's socket */
    int unread = -1;
    if (r->holding && release_passed && to_client.empty() && ioctl(client, SIOCOUTQ, &unread) == 0 &&
        unread == 0) {
      r->key_read = 1;
      r->holding = 0;
    }
  }
  if (client >= 0) close(client);
  if (server >= 0) close(server);
}

/* A display number of the relay's own: its lock file made, as X servers
   make theirs, and its socket bound in the abstract namespace, where Xlib
   looks first. The listening socket, or -1. */
int take_display(X_RELAY_S *r) {
  int first = (int)(getpid() % 4000);
  for (int k = 0; k < 200; k++) {
    int n = 4200 + (first + 37 * k) % 4000;
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    int lfd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (lfd < 0) continue;
    char pid[16];
    int len = snprintf(pid, sizeof pid, "%10d\n", (int)getpid());
    int wrote = write(lfd, pid, (size_t)len) == len;
    close(lfd);
    struct sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    int path = snprintf(a.sun_path + 1, sizeof a.sun_path - 1, "/tmp/.X11-unix/X%d", n);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + path);
    if (wrote && fd >= 0 && bind(fd, (struct sockaddr *)&a, size) == 0 && listen(fd, 4) == 0) {
      r->lock = lock;
      /* "unix/" names the protocol, not the host: Allegro takes the display
         for a remote one and sends its pictures through the connection */
      r->display = "unix/:" + std::to_string(n);
      return fd;
    }
    if (fd >= 0) close(fd);
    unlink(lock.c_str());
  }
  return -1;
}

}  // namespace

int x_relay_start(X_RELAY_S *r, const std::string &server) {
  size_t colon = server.rfind(':');
  if (colon == std::string::npos) return -1;
  r->server = "/tmp/.X11-unix/X" + std::to_string(atoi(server.c_str() + colon + 1));
  r->listen_fd = take_display(r);
  if (r->listen_fd < 0) return -1;
  r->thread = std::thread(relay_run, r);
  return 0;
}

void x_relay_hold_next_picture(X_RELAY_S *r) { r->hold_picture = 1; }

void x_relay_hold_server(X_RELAY_S *r) { r->hold_server = 1; }

void x_relay_end(X_RELAY_S *r) {
  r->ending = 1;
  if (r->thread.joinable()) r->thread.join();
  if (r->listen_fd >= 0) close(r->listen_fd);
  r->listen_fd = -1;
  if (!r->lock.empty()) unlink(r->lock.c_str());
  r->lock.clear();
}
