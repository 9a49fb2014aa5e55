# Installs clang and the sanitizer runtime of its version, when missing.
bash scripts/install-deps.sh clang
bash scripts/install-deps.sh "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"
