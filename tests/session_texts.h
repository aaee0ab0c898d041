#ifndef HABITATS_TESTS_SESSION_TEXTS_H_
#define HABITATS_TESTS_SESSION_TEXTS_H_

// Registers and sessions that the tests of the whole program share.

// A save.dat of one kennel.
inline constexpr char kOneKennel[] = "1\nKENNEL\nyes\nno\nRex\nDogs\n2\n";

// A session that adds a coop and exits.
inline constexpr char kCoopSession[] = "4\nHen house\nBehind the barn\n12\n3\n4\n0\n";

// kOneKennel after kCoopSession.
inline constexpr char kKennelAndCoop[] =
    "2\nKENNEL\nyes\nno\nRex\nDogs\n2\nCOOP\n3\n4\nHen house\nBehind the barn\n12\n";

#endif  // HABITATS_TESTS_SESSION_TEXTS_H_
