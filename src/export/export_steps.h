/*
** export_steps.h -- the export's own steps, offered to its tests and
** benchmarks; the rest of the programs use export.h.
*/
#ifndef KAV_EXPORT_STEPS_H
#define KAV_EXPORT_STEPS_H

#include "export/export.h"

/* -1 after its one line when `out_name` may not be written: it is the
   animation file (the same path, or lstat of it the same file as lstat or
   stat of the animation), or something other than a missing name, a
   regular file or a symbolic link (which is replaced, never followed). */
int output_name_refused(const char *out_name, const char *anim_path);

#endif
