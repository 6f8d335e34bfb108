/*
 * Holds the SQL text that builds a new, empty database file. Artist, Track, Album, DR, Date, Codec
 * and Genre hold the entities, and the tables with two names joined by an underscore link them by
 * Id. The script also inserts the version row, a placeholder album and the codec names. It has no
 * transaction of its own, so without one opened by the caller, SQLite commits statement by
 * statement.
 */
#include "redudedid/database/schema.h"

namespace redudedid {

// The script has 16 CREATE TABLE and 5 CREATE INDEX statements, together the 21 of
// fresh_schema_cookie; adding or removing one means changing that constant too. No statement says
// "if not exists", so running the script on a file that already has these tables fails.
const std::string& ovra_db_main_structure_v1() {
    // The order of the inserts matters: codec Ids are handed out in turn, so 'wav' gets 1, 'mp3' 2
    // and so on to 'ape' with 8. The album 'None' takes Id 0 explicitly, and later albums count
    // from 1. A unique IdTrack or IdAlbum in a link table allows one link per track or album,
    // while Album_Track is unique only by pair, so one track may belong to several albums. SQLite
    // stores the CREATE text, so a change of spacing here also shows in dumps of new files.
    static const std::string script = R"sql(
create table Db_Version (
    Version integer not null unique ,
    constraint OnlyPositive check ( Version > 0 )
) ;

insert into Db_Version ( Version ) values ( 1 ) ;

create table Artist (
    Id integer primary key autoincrement ,
    Name varchar(60)
) ;

create index Artist_indx on Artist ( Name ) ;

create table Track (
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
) ;

create index Track_indx on Track ( sha1 ) ;

create index Track_title_indx on Track ( Title ) ;

create table Album (
    Id integer primary key autoincrement ,
    sha1 varchar(40) not null ,
    Title varchar(100) ,
    disk_nr integer
) ;

create index Album_indx on Album ( sha1 ) ;

create index Album_title_indx on Track ( Title ) ;

insert into Album ( Id , Title , sha1 ) values ( 0 , 'None' , '0000000000000000000000000000000000000000' ) ;

create table DR (
    Id integer primary key autoincrement ,
    DR integer not null unique
) ;

create table Date (
    Id integer primary key autoincrement ,
    Date integer not null unique
) ;

create table Codec (
    Id integer primary key autoincrement ,
    Name varchar[15]
) ;

insert into Codec ( Name ) values ( 'wav' ) ;
insert into Codec ( Name ) values ( 'mp3' ) ;
insert into Codec ( Name ) values ( 'flac' ) ;
insert into Codec ( Name ) values ( 'mp4' ) ;
insert into Codec ( Name ) values ( 'ogg' ) ;
insert into Codec ( Name ) values ( 'ac3' ) ;
insert into Codec ( Name ) values ( 'wma' ) ;
insert into Codec ( Name ) values ( 'ape' ) ;

create table Genre (
    Id integer primary key autoincrement ,
    Name varchar(40)
) ;

create table DR_Track (
    IdDr integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdDr , IdTrack ) ,
    foreign key ( IdDr ) references DR ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;

create table Codec_Track (
    IdCodec integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdCodec , IdTrack ) ,
    foreign key ( IdCodec ) references Codec ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;

create table DR_Album (
    IdDr integer not null ,
    IdAlbum integer not null unique ,
    primary key ( IdDr , IdAlbum ) ,
    foreign key ( IdDr ) references DR ( Id ) ,
    foreign key ( IdAlbum ) references Album ( Id )
) ;

create table Genre_Track (
    IdGenre integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdGenre , IdTrack ) ,
    foreign key ( IdGenre ) references Genre ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;

create table Date_Track (
    IdDate integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdDate , IdTrack ) ,
    foreign key ( IdDate ) references Date ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;

create table Artist_Track (
    IdArtist integer not null ,
    IdTrack integer not null unique ,
    primary key ( IdArtist , IdTrack ) ,
    foreign key ( IdArtist ) references Artist ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;

create table Artist_Album (
    IdArtist integer not null ,
    IdAlbum integer not null unique ,
    primary key ( IdArtist , IdAlbum ) ,
    foreign key ( IdArtist ) references Artist ( Id ) ,
    foreign key ( IdAlbum ) references Album ( Id )
) ;

create table Album_Track (
    IdAlbum integer not null ,
    IdTrack integer not null ,
    primary key ( IdAlbum , IdTrack ) ,
    foreign key ( IdAlbum ) references Album ( Id ) ,
    foreign key ( IdTrack ) references Track ( Id )
) ;
)sql";
    // The string is built on the first call and lives until the program ends, so callers may keep
    // the reference.
    return script;
}

}  // namespace redudedid
