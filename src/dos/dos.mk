# The DOS programs, built with Debian's toolchain (g++ with the 32-bit headers, GNU ld):
# the demo (EGATORUS.EXE) and the probes that the test in DOSBox runs. Included by the
# top Makefile; every rule here writes under $(DOS_OUT).
DOS_OUT      ?= $(BUILD)/dos
DOS_CXX      ?= g++
DOS_LD       ?= ld
DOS_CXXFLAGS := -m16 -march=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pic \
                -fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics \
                -ffunction-sections -fdata-sections -Wall -Wextra -DEGATORUS_DOS=1 -Isrc -I.
# The system as the DOS program has it: all of it, the music module, its driver and the
# player kit with the demo.
SYSTEM_FOLDERS := $(shell grep '^[a-z]' src/system-folders)
DOS_SYSTEM   := $(wildcard $(foreach d,$(SYSTEM_FOLDERS),src/$(d)/*.cpp))
DOS_RUNTIME  := $(wildcard src/dos/*.cpp) src/dos/entry.S
DOS_PROGRAMS := EGATORUS FRAMES TABLES TIMER STACKS
DOS_MAIN_EGATORUS := tools/dos/egatorus.cpp
DOS_MAIN_FRAMES   := tools/dos/frame_probe.cpp
DOS_MAIN_TABLES   := tools/dos/table_probe.cpp
DOS_MAIN_TIMER    := tools/dos/timer_probe.cpp
DOS_MAIN_STACKS   := tools/dos/stack_probe.cpp

dos_obj = $(DOS_OUT)/obj/$(basename $(subst /,_,$(1))).o
DOS_COMMON_OBJS := $(foreach s,$(DOS_SYSTEM) $(DOS_RUNTIME),$(call dos_obj,$(s)))

define dos_compile
$(call dos_obj,$(1)): $(1) $(wildcard src/*/*.h tools/dos/*.h) | $(DOS_OUT)/obj
	$(DOS_CXX) $(DOS_CXXFLAGS) -c $$< -o $$@
endef
$(foreach s,$(DOS_SYSTEM) $(DOS_RUNTIME) $(foreach p,$(DOS_PROGRAMS),$(DOS_MAIN_$(p))),$(eval $(call dos_compile,$(s))))

$(DOS_OUT)/obj:
	mkdir -p $@

# Linked as ELF for the sizes, then written out by load address: the MZ file.
define dos_link
$(DOS_OUT)/$(1).EXE: $(DOS_COMMON_OBJS) $(call dos_obj,$(DOS_MAIN_$(1))) src/dos/dos.ld
	$(DOS_LD) -m elf_i386 --oformat=elf32-i386 --no-check-sections --gc-sections -T src/dos/dos.ld \
	    -Map $(DOS_OUT)/$(1).map -o $(DOS_OUT)/$(1).elf $(DOS_COMMON_OBJS) $(call dos_obj,$(DOS_MAIN_$(1)))
	objcopy -O binary $(DOS_OUT)/$(1).elf $$@
	@scripts/dos_sizes.sh $(DOS_OUT)/$(1).elf $$@
endef
$(foreach p,$(DOS_PROGRAMS),$(eval $(call dos_link,$(p))))

dos-programs: $(foreach p,$(DOS_PROGRAMS),$(DOS_OUT)/$(p).EXE)
