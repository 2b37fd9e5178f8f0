/*
** x_relay.h -- end-to-end support: a relay of the test's own between one X
** client and the test's X server, on a display of its own. It passes every
** byte on, in order, but holds one side on request, so that the client reads
** what the server sends at the moment the test chooses.
*/
#ifndef KAV_TEST_X_RELAY_H
#define KAV_TEST_X_RELAY_H

#include <atomic>
#include <string>
#include <thread>

struct X_RELAY_S {
  std::string display;  /* the client's DISPLAY: "unix/:n", a Unix socket */
  std::string lock;     /* the display's lock file, which keeps X servers off it */
  int listen_fd = -1;
  std::string server;   /* the X server's socket */
  std::thread thread;
  std::atomic<int> hold_picture{0};  /* armed: hold the client at its next picture */
  std::atomic<int> holding{0};       /* the client's picture stopped part-way */
  std::atomic<int> key_read{0};      /* a key release came while held, and the client read it */
  std::atomic<int> hold_server{0};   /* nothing more from the server reaches the client */
  std::atomic<int> ending{0};
};

/* A relay to the X server of display `server` (":n"), its thread started,
   waiting for one client: 0, or -1. */
int x_relay_start(X_RELAY_S *r, const std::string &server);

/* From the client's next picture on (a PutImage request, which Xlib writes
   in one piece with its pixels), no more of its bytes are read until a key
   release the server sends meanwhile has been passed on and read. */
void x_relay_hold_next_picture(X_RELAY_S *r);

/* From now on, nothing the server sends reaches the client; what the client
   sends still reaches the server. */
void x_relay_hold_server(X_RELAY_S *r);

/* Both connections closed, so that the client loses its display; the thread
   ended, the display given up. */
void x_relay_end(X_RELAY_S *r);

#endif
