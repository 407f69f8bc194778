// save/: from a source picture to a file or the clipboard, for one SaveContext.
// The save path: the three sources of the save methods, one header each.
// Each takes its picture from the host or the script, hands it to
// CropAndDeliver (pipeline.h) and answers the outcome.
#pragma once
#include "save/cast_member.h"
#include "save/current_movie.h"
#include "save/external_source.h"
#include "save/stage_source.h"
