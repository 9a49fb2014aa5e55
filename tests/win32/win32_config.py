"""What the Win32 cases run besides the suite's own settings: set by run_e2e_wine.py."""

# The key wait probe, behind the same wrapper as the program under test.
probe_command = []
