BEGIN TRANSACTION;

CREATE TABLE Album (
    Id integer primary key autoincrement ,
    sha1 varchar(40) not null ,
    Title varchar(100) ,
    disk_nr integer
);

INSERT INTO "Album" VALUES(0,'0000000000000000000000000000000000000000','None',NULL);

CREATE TABLE Album_Track (
    IdAlbum integer not null ,
    IdTrack integer not null ,
    primary key ( IdAlbum , IdTrack ) ,
    foreign key ( IdAlbum ) references Album ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE Artist (
    Id integer primary key autoincrement ,
    Name varchar(60)
);

CREATE TABLE Artist_Album (
    IdArtist integer not null ,
    IdAlbum integer not null unique ,
    primary key ( IdArtist , IdAlbum ) ,
    foreign key ( IdArtist ) references Artist ( Id ) ,
    foreign key ( IdAlbum ) references Album ( Id )
);

CREATE TABLE Artist_Track (
    IdArtist integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdArtist , IdTrack ) ,
    foreign key ( IdArtist ) references Artist ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE Codec (
    Id integer primary key autoincrement ,
    Name varchar[15]
);

INSERT INTO "Codec" VALUES(1,'wav');

INSERT INTO "Codec" VALUES(2,'mp3');

INSERT INTO "Codec" VALUES(3,'flac');

INSERT INTO "Codec" VALUES(4,'mp4');

INSERT INTO "Codec" VALUES(5,'ogg');

INSERT INTO "Codec" VALUES(6,'ac3');

INSERT INTO "Codec" VALUES(7,'wma');

INSERT INTO "Codec" VALUES(8,'ape');

CREATE TABLE Codec_Track (
    IdCodec integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdCodec , IdTrack ) ,
    foreign key ( IdCodec ) references Codec ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE DR (
    Id integer primary key autoincrement ,
    DR integer not null unique
);

CREATE TABLE DR_Album (
    IdDr integer not null ,
    IdAlbum integer not null unique ,
    primary key ( IdDr , IdAlbum ) ,
    foreign key ( IdDr ) references DR ( Id ) ,
    foreign key ( IdAlbum ) references Album ( Id )
);

CREATE TABLE DR_Track (
    IdDr integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdDr , IdTrack ) ,
    foreign key ( IdDr ) references DR ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE Date (
    Id integer primary key autoincrement ,
    Date integer not null unique
);

CREATE TABLE Date_Track (
    IdDate integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdDate , IdTrack ) ,
    foreign key ( IdDate ) references Date ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE Db_Version (
    Version integer not null unique ,
    constraint OnlyPositive check ( Version > 0 )
);

INSERT INTO "Db_Version" VALUES(1);

CREATE TABLE Genre (
    Id integer primary key autoincrement ,
    Name varchar(40)
);

CREATE TABLE Genre_Track (
    IdGenre integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdGenre , IdTrack ) ,
    foreign key ( IdGenre ) references Genre ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
);

CREATE TABLE Track (
    Id integer primary key autoincrement ,
    Title varchar(60) ,
    track_nr integer ,
    rms float ,
    peak float ,
    duration float ,
    bit integer ,
    bitrate integer ,
    sampling_rate integer ,
    size integer ,
    sha1 varchar(40) not null unique
);

DELETE FROM "sqlite_sequence";

INSERT INTO "sqlite_sequence" VALUES('Album',0);

INSERT INTO "sqlite_sequence" VALUES('Codec',8);

CREATE INDEX Artist_indx on Artist ( Name ) ;

CREATE INDEX Track_indx on Track ( sha1 ) ;

CREATE INDEX Track_title_indx on Track ( Title ) ;

CREATE INDEX Album_indx on Album ( sha1 ) ;

CREATE INDEX Album_title_indx on Track ( Title ) ;

COMMIT;

