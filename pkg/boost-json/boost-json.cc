// The compiled part of Boost.JSON, for every user of <boost/json.hpp> in this build.
#include <boost/json/src.hpp>
