#pragma once
// The import's row writers use the database layer's prepared insert.
#include "platform/db/PreparedInsert.h"

namespace taxloom::import {

using db::PreparedInsert;

}  // namespace taxloom::import
