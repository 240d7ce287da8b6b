#include "local_file.hpp"
