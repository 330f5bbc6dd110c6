// What the terminal behind a file descriptor offers.
#pragma once

namespace vemrak {

// The terminal's width in columns; 0 when the descriptor is no terminal or does not say.
int TerminalColumns(int descriptor);

}  // namespace vemrak
